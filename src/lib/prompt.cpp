// SPDX-License-Identifier: MIT
// The search prompt's editing, and the row it shows as.
#include "prompt.hpp"

#include "line_cut.hpp"
#include "utf8.hpp"

namespace scrivel {
namespace {

// A character the prompt takes: no control character (C0, DEL or C1, which a terminal would
// obey when the pattern is shown) and no surrogate.
bool is_typable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return false;
  return c < 0x110000 && (c < 0xd800 || c > 0xdfff);
}

// A control character of the pattern (a tab is the one that can be typed) shows as ^X.
bool shown_as_caret(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
}

std::string printable(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (char c : piece) {
    if (shown_as_caret(c)) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

// The character of the pattern at byte `at`: where the next one starts, and its columns.
std::pair<std::size_t, std::uint64_t> shown_character(std::string_view text, std::size_t at) {
  if (shown_as_caret(text[at])) return {at + 1, 2};
  const Token token = next_token(text, at);
  return {token.end, token.width};
}

}  // namespace

void edit_prompt(Prompt& prompt, Action action, KeyPress press) {
  switch (action) {
    case Action::DeleteBefore: {
      const std::size_t from = previous_character(prompt.text, prompt.cursor);
      prompt.text.erase(from, prompt.cursor - from);
      prompt.cursor = from;
      return;
    }
    case Action::DeleteUnder:
      prompt.text.erase(prompt.cursor, next_character(prompt.text, prompt.cursor) - prompt.cursor);
      return;
    case Action::ClearPattern:
      prompt.text.clear();
      prompt.cursor = 0;
      return;
    case Action::CursorLeft:
      prompt.cursor = previous_character(prompt.text, prompt.cursor);
      return;
    case Action::CursorRight:
      prompt.cursor = next_character(prompt.text, prompt.cursor);
      return;
    case Action::CursorStart:
      prompt.cursor = 0;
      return;
    case Action::CursorEnd:
      prompt.cursor = prompt.text.size();
      return;
    case Action::Type: {
      const Key key = press.key;
      std::string bytes;
      if (key == Key::Tab) {
        bytes = "\t";
      } else if (key.code == Key::Code::Char && !contains(press.modifiers, Modifiers::Control) &&
                 !contains(press.modifiers, Modifiers::Alt) && is_typable(key.value)) {
        bytes = utf8_of(key.value);
      }
      prompt.text.insert(prompt.cursor, bytes);
      prompt.cursor += bytes.size();
      return;
    }
    default:
      return;
  }
}

std::string prompt_row(const Prompt& prompt, std::uint16_t width) {
  const std::string_view text = prompt.text;
  const std::size_t under_end = next_character(text, prompt.cursor);
  std::string under = printable(text.substr(prompt.cursor, under_end - prompt.cursor));
  if (under.empty()) under = " ";

  // A pattern wider than the row loses its start, whole characters at a time, so the cursor
  // cell (two columns for a wide character or a ^X) stays on screen. Each character is
  // measured once for the width of the whole, and once more if it leaves the front.
  const std::uint64_t cursor_width = display_width(under);
  const std::uint64_t room = width > 1 + cursor_width ? width - 1 - cursor_width : 0;
  std::uint64_t left = 0;
  for (std::size_t at = 0; at < prompt.cursor;) {
    const auto [next, columns] = shown_character(text, at);
    left += columns;
    at = next;
  }
  std::size_t from = 0;
  while (from < prompt.cursor && left > room) {
    const auto [next, columns] = shown_character(text, from);
    left -= columns;
    from = next;
  }
  return std::string(prompt.backward ? "?" : "/") +
         printable(text.substr(from, prompt.cursor - from)) + "\x1b[7m" + under + "\x1b[27m" +
         printable(text.substr(under_end));
}

}  // namespace scrivel
