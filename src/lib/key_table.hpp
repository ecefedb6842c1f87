// SPDX-License-Identifier: MIT
// The pager's keys, one table for each of its modes: which key press does what, the option that
// turns it on, and how the key list names and describes it. Every lookup, the key list page and
// `key_list` read these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scrivel/events.hpp"
#include "scrivel/options.hpp"

namespace scrivel {

// What a key press does: the modes' actions, which one dispatch carries out.
enum class Action : std::uint8_t {
  // On the page.
  LineDown,
  LineUp,
  PageDown,
  PageUp,
  HalfPageDown,
  HalfPageUp,
  Top,
  Bottom,
  ColumnsRight,
  ColumnsLeft,
  SearchForward,
  SearchBackward,
  NextMatch,
  PreviousMatch,
  Position,
  KeyList,
  Redraw,
  Suspend,
  Follow,
  Quit,
  CountDigit,  // a digit of the count for the next key
  // Control+C: quits, but first ends following, and stops input that is still coming.
  Interrupt,
  Forward,  // the host's: handed to on_keypress
  Ignore,   // neither the pager's nor the host's
  // In the search prompt.
  Confirm,
  Cancel,
  DeleteBefore,
  DeleteUnder,
  ClearPattern,
  CursorLeft,
  CursorRight,
  CursorStart,
  CursorEnd,
  Type,  // the character, if it is one a pattern can hold
  // On the key list page: the page's scroll keys, Suspend, and
  CloseKeyList,
};

// The modes, each with its table: the page, the search prompt over its bottom row, and the key
// list in place of the content.
enum class Mode : std::uint8_t { Page, Prompt, KeyList };

// What turns a key on.
enum class Option : std::uint8_t {
  Always,
  PageKeys,
  SidewaysScrolling,
  Search,
  // With Search: the key is the host's choice, `next_match_key` or `previous_match_key`.
  NextMatchKey,
  PreviousMatchKey,
  Position,
  Help,
  LineKeys,
  Counts,
  Follow,
};

inline constexpr Modifiers kAnyModifiers = Modifiers::Shift | Modifiers::Control | Modifiers::Alt;

// The key presses one row stands for: its key, with every modifier of `required` held and none
// outside `required` and `allowed`. With `through`, any character from the key's through that
// one.
struct KeyPattern {
  Key key;
  Modifiers required = Modifiers::None;
  Modifiers allowed = Modifiers::None;
  char32_t through = 0;

  bool matches(KeyPress press) const;
};

struct KeyRow {
  KeyPattern pattern;  // a row of a key the host chooses has its modifiers here, not its key
  Action action;
  Option option;
  std::string_view name;  // "Ctrl-F", "Space"; empty for a key the host chooses
  std::string_view description;
};

// The tables, each in the order its entries are listed: consecutive rows with one description
// make one entry.
std::span<const KeyRow> page_keys();
std::span<const KeyRow> prompt_keys();
// The key list page scrolls with the page's scroll keys, the keys it keeps from the page's table;
// any other key closes it.
std::span<const Action> key_list_page_actions();

bool turned_on(Option option, const PagerOptions& options);
// The key a row stands for with `options`: its own, or the one the host chose.
std::optional<Key> key_of(const KeyRow& row, const PagerOptions& options);
// How the key list names `key` alone: "Space", "F1", "PageDown", "x".
std::string key_name(Key key);

// What a press does in each mode.
Action page_action(KeyPress press, const PagerOptions& options);
Action prompt_action(KeyPress press, const PagerOptions& options);
Action key_list_page_action(KeyPress press, const PagerOptions& options);
Action action_in(Mode mode, KeyPress press, const PagerOptions& options);

// Whether a row of the page is listed: turned on, and neither taken nor unbound by the host.
bool listed(const KeyRow& row, const PagerOptions& options);

}  // namespace scrivel
