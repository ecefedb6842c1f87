// SPDX-License-Identifier: MIT
// The search prompt's editing keys, the search itself and the bottom row that shows both.
#include "reading.hpp"

#include "utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace scrivel {
namespace {

// CUP to the row, SGR 0 so no colour of the lines above leaks in, EL 2 over what was there.
void start_bottom_row(std::string& out, std::uint16_t row) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};1H\x1b[0m\x1b[2K", row + 1);
}

// A character the prompt takes: no control character (C0, DEL or C1, which a terminal would
// obey when the pattern is shown) and no surrogate.
bool is_typable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return false;
  return c < 0x110000 && (c < 0xd800 || c > 0xdfff);
}

bool with_control(KeyPress press, char32_t c) {
  return press.key.is_character(c) && contains(press.modifiers, Modifiers::Control);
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

// The prompt's text as it goes out: the pattern after its "/" or "?", its control characters
// shown as ^X, and the cursor as a character in reverse video.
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

}  // namespace

void close_what_is_open(Reading& reading) {
  reading.prompt.reset();
  reading.help_top.reset();
  reading.message.clear();
  reading.position_shown = false;
  reading.count.reset();
}

PromptStep edit_prompt(Prompt& prompt, KeyPress press) {
  const Key key = press.key;
  if (key == Key::Enter) return PromptStep::Confirmed;
  if (key == Key::Esc || with_control(press, U'c')) return PromptStep::Cancelled;
  if (key == Key::Backspace || with_control(press, U'h')) {
    const std::size_t from = previous_character(prompt.text, prompt.cursor);
    prompt.text.erase(from, prompt.cursor - from);
    prompt.cursor = from;
  } else if (key == Key::Delete) {
    prompt.text.erase(prompt.cursor, next_character(prompt.text, prompt.cursor) - prompt.cursor);
  } else if (with_control(press, U'u')) {
    prompt.text.clear();
    prompt.cursor = 0;
  } else if (key == Key::Left) {
    prompt.cursor = previous_character(prompt.text, prompt.cursor);
  } else if (key == Key::Right) {
    prompt.cursor = next_character(prompt.text, prompt.cursor);
  } else if (key == Key::Home || with_control(press, U'a')) {
    prompt.cursor = 0;
  } else if (key == Key::End || with_control(press, U'e')) {
    prompt.cursor = prompt.text.size();
  } else if (key == Key::Tab) {
    prompt.text.insert(prompt.cursor, "\t");
    ++prompt.cursor;
  } else if (key.code == Key::Code::Char && !contains(press.modifiers, Modifiers::Control) &&
             !contains(press.modifiers, Modifiers::Alt) && is_typable(key.value)) {
    const std::string bytes = utf8_of(key.value);
    prompt.text.insert(prompt.cursor, bytes);
    prompt.cursor += bytes.size();
  }
  return PromptStep::Editing;
}

void append_bottom_row(std::string& out, const PagerHandle& handle, const Reading& reading,
                       std::uint16_t row, std::uint16_t width, std::uint16_t page_height) {
  if (reading.prompt) {
    start_bottom_row(out, row);
    append_cut_line(out, prompt_row(*reading.prompt, width), {0, width});
  } else if (!reading.message.empty()) {
    start_bottom_row(out, row);
    append_cut_line(out, reading.message, {0, width});
  } else if (reading.position_shown) {
    start_bottom_row(out, row);
    append_cut_line(out, position_message(handle, reading, page_height), {0, width});
  }
}

void search(PagerHandle& handle, Reading& reading, std::string_view text, bool backward,
            SearchStop stop) {
  if (!text.empty() && !(reading.pattern && reading.pattern->text() == text)) {
    auto compiled = Pattern::compile(text);
    if (!compiled) {
      reading.message = "Bad pattern: " + compiled.error().message;
      return;
    }
    reading.pattern = std::move(*compiled);
  }
  if (!reading.pattern) {
    reading.message = "No previous pattern";
    return;
  }
  reading.marking = true;

  const Lines& lines = handle.buffer;
  const std::uint64_t top = handle.scroll;
  const Pattern& pattern = *reading.pattern;
  bool stopped = false;
  SearchStop asked = [&stop, &stopped] { return stopped = stopped || (stop && stop()); };
  std::optional<std::uint64_t> found;
  bool wrapped = false;
  if (!backward) {
    if (top < UINT64_MAX) {
      found = find_matching_line(lines, pattern, top + 1, lines.size(), false, &asked);
    }
    if (!found && !stopped) {
      found = find_matching_line(lines, pattern, 0, std::min<std::uint64_t>(top, lines.size()) + 1,
                                 false, &asked);
      wrapped = true;
    }
  } else {
    found = find_matching_line(lines, pattern, top, 0, true, &asked);
    if (!found && !stopped && top < lines.size()) {
      found = find_matching_line(lines, pattern, lines.size(), top, true, &asked);
      wrapped = true;
    }
  }
  if (stopped) {
    reading.message = "Search interrupted";
    return;
  }
  if (!found) {
    reading.message = "Pattern not found: " + pattern.text();
    return;
  }
  handle.scroll = *found;
  if (wrapped)
    reading.message = backward ? "Search wrapped to the bottom" : "Search wrapped to the top";
}

std::uint64_t longest_line_on_screen(const PagerHandle& handle, std::uint16_t rows) {
  std::uint64_t longest = 0;
  const Lines& lines = handle.buffer;
  // Subtracting the top line avoids an overflow in `scroll + rows`. A top line past the end gives
  // 0.
  for (std::uint64_t i = handle.scroll; i < lines.size() && i - handle.scroll < rows; ++i) {
    longest = std::max(longest, display_width(lines[i]));
  }
  return longest;
}

}  // namespace scrivel
