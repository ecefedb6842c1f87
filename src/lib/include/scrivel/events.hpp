// SPDX-License-Identifier: MIT
// What the terminal delivers: key presses, mouse events and resizes.
#pragma once

#include <cstdint>
#include <variant>

namespace scrivel {

// Shift = 1, Control = 2, Alt = 4; None when no modifier is held.
enum class Modifiers : std::uint8_t { None = 0, Shift = 1, Control = 2, Alt = 4 };

constexpr Modifiers operator|(Modifiers a, Modifiers b) {
  return static_cast<Modifiers>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Modifiers operator&(Modifiers a, Modifiers b) {
  return static_cast<Modifiers>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Modifiers& operator|=(Modifiers& a, Modifiers b) { return a = a | b; }
constexpr bool contains(Modifiers set, Modifiers flag) { return (set & flag) == flag; }

// Which key was pressed. A character key carries one Unicode code point, a function key its
// number; every other key is its code alone. Named keys read as `Key::PageDown`.
struct Key {
  enum class Code : std::uint8_t {
    Backspace,
    Enter,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Tab,
    BackTab,
    Delete,
    Insert,
    Function,
    Char,
    Null,
    Esc,
  };

  Code code = Code::Null;
  char32_t value = 0;  // the code point of Char, the number of Function, else 0

  static constexpr Key character(char32_t c) { return {Code::Char, c}; }
  static constexpr Key function(std::uint8_t number) { return {Code::Function, number}; }
  constexpr bool is_character(char32_t c) const { return code == Code::Char && value == c; }

  static const Key Backspace, Enter, Left, Right, Up, Down, Home, End, PageUp, PageDown, Tab,
      BackTab, Delete, Insert, Null, Esc;

  friend constexpr bool operator==(Key, Key) = default;
};

inline constexpr Key Key::Backspace{Key::Code::Backspace};
inline constexpr Key Key::Enter{Key::Code::Enter};
inline constexpr Key Key::Left{Key::Code::Left};
inline constexpr Key Key::Right{Key::Code::Right};
inline constexpr Key Key::Up{Key::Code::Up};
inline constexpr Key Key::Down{Key::Code::Down};
inline constexpr Key Key::Home{Key::Code::Home};
inline constexpr Key Key::End{Key::Code::End};
inline constexpr Key Key::PageUp{Key::Code::PageUp};
inline constexpr Key Key::PageDown{Key::Code::PageDown};
inline constexpr Key Key::Tab{Key::Code::Tab};
inline constexpr Key Key::BackTab{Key::Code::BackTab};
inline constexpr Key Key::Delete{Key::Code::Delete};
inline constexpr Key Key::Insert{Key::Code::Insert};
inline constexpr Key Key::Null{Key::Code::Null};
inline constexpr Key Key::Esc{Key::Code::Esc};

struct KeyPress {
  Key key;
  Modifiers modifiers = Modifiers::None;
  friend constexpr bool operator==(KeyPress, KeyPress) = default;
};

enum class MouseAction : std::uint8_t { Press, Release, Move };

// An SGR mouse report; the pager ignores these.
struct MouseEvent {
  MouseAction action = MouseAction::Press;
  std::uint8_t button = 0;  // 0 left, 1 middle, 2 right, 64 and up the wheel
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  Modifiers modifiers = Modifiers::None;
  friend constexpr bool operator==(MouseEvent, MouseEvent) = default;
};

struct Resize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  friend constexpr bool operator==(Resize, Resize) = default;
};

using TerminalEvent = std::variant<KeyPress, MouseEvent, Resize>;

}  // namespace scrivel
