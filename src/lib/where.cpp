// SPDX-License-Identifier: MIT
// Where the page is: the position message with its match count made in slices, and the help
// page that lists every key.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "bindings.hpp"
#include "reading.hpp"
#include "utf8.hpp"

namespace scrivel {
namespace {

using Clock = std::chrono::steady_clock;

// How many lines are matched between two looks at the clock: few, as one line can cost the
// matcher its whole match limit.
constexpr std::uint64_t kLinesPerLook = 16;
// The count made at once when the message comes up; the rest goes in slices between keys.
constexpr std::chrono::milliseconds kFirstSlice{20};

// Between the help page's key column and its actions.
constexpr std::string_view kColumnGap = "  ";
// Ends keys cut to the key column; one column wide.
constexpr std::string_view kEllipsis = "\u2026";

// The longest start of `text` that takes at most `columns` columns, whole characters only.
std::string cut_to_width(std::string_view text, std::uint64_t columns) {
  std::size_t end = 0;
  std::uint64_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Token token = next_token(text, at);
    // A tab's width depends on the column it lands in: the cut ends before one.
    if (token.kind == TokenKind::Tab) break;
    used += token.width;
    if (used > columns) break;
    at = end = token.end;
  }
  return std::string(text.substr(0, end));
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// key code added without a name here. A code outside the enumerators falls through to "?".
std::string key_name(Key key) {
  switch (key.code) {
    case Key::Code::Char: {
      const std::string name = utf8_of(key.value);
      // A blank would be invisible in the help's key column, so it is spelled out.
      return name == " " ? "Space" : name;
    }
    case Key::Code::Function:
      return fmt::format("F{}", static_cast<unsigned>(key.value));
    case Key::Code::Backspace:
      return "Backspace";
    case Key::Code::Enter:
      return "Enter";
    case Key::Code::Left:
      return "Left";
    case Key::Code::Right:
      return "Right";
    case Key::Code::Up:
      return "Up";
    case Key::Code::Down:
      return "Down";
    case Key::Code::Home:
      return "Home";
    case Key::Code::End:
      return "End";
    case Key::Code::PageUp:
      return "PageUp";
    case Key::Code::PageDown:
      return "PageDown";
    case Key::Code::Tab:
      return "Tab";
    case Key::Code::BackTab:
      return "Shift-Tab";
    case Key::Code::Delete:
      return "Delete";
    case Key::Code::Insert:
      return "Insert";
    case Key::Code::Null:
      return "Ctrl-Space";
    case Key::Code::Esc:
      return "Esc";
  }
  return "?";
}

}  // namespace

// Any earlier count is dropped first, so a message shown without marking or a pattern carries no
// match part. Otherwise the count starts from the first line, with the current scroll fixed as its
// top.
void show_position(const PagerHandle& handle, Reading& reading) {
  reading.position_shown = true;
  reading.count.reset();
  if (reading.marking && reading.pattern) {
    reading.count.emplace().top = handle.scroll;
    count_matches(handle, reading, kFirstSlice);
  }
}

bool counting(const PagerHandle& handle, const Reading& reading) {
  return reading.position_shown && reading.count && !reading.count->done(handle.buffer);
}

// Does one slice of the count and returns true if there was work, even when this slice finishes
// it. The pattern is dereferenced unchecked: it must stay set for as long as a count exists.
bool count_matches(const PagerHandle& handle, Reading& reading, std::chrono::milliseconds budget) {
  if (!counting(handle, reading)) return false;
  MatchCount& count = *reading.count;
  const Lines& lines = handle.buffer;
  const auto deadline = Clock::now() + budget;
  // The clock is read only after a batch, so even a zero budget advances by up to 16 lines and
  // repeated calls always finish. A slice can overrun its budget by the cost of one batch.
  do {
    const std::uint64_t end = std::min<std::uint64_t>(lines.size(), count.next + kLinesPerLook);
    for (; count.next < end; ++count.next) {
      if (!reading.pattern->matches(lines[count.next])) continue;
      // Counts matching lines, not occurrences: a line with three matches adds one.
      ++count.total;
      if (count.next < count.top) ++count.before_top;
    }
  } while (!count.done(lines) && Clock::now() < deadline);
  return true;
}

// Counts again from the first line but keeps the top row taken when the message came up. Does
// nothing when no count was begun.
void restart_count(Reading& reading) {
  if (!reading.count) return;
  const std::uint64_t top = reading.count->top;
  reading.count = MatchCount{.top = top};
}

std::string position_message(const PagerHandle& handle, const Reading& reading,
                             std::uint16_t page_height) {
  const std::uint64_t lines = handle.buffer.size();
  const std::uint64_t top = handle.scroll;
  std::string text;
  if (lines == 0) return "nothing to show";
  if (top >= lines) {
    text = fmt::format("past the end ({} rows)", lines);
  } else {
    const std::uint64_t last = std::max(top + 1, std::min(top + page_height, lines));
    if (top == 0 && last == lines) {
      text = fmt::format("rows 1-{} of {} (all)", lines, lines);
    } else {
      text = fmt::format("rows {}-{} of {} ({}%)", top + 1, last, lines, last * 100 / lines);
    }
  }
  if (!reading.count) return text;
  const MatchCount& count = *reading.count;
  const bool done = count.done(handle.buffer);
  const std::string_view more = done ? "" : "+";
  if (done && count.total == 0) return text + ", no matches";
  // Until a match at or below the top has been counted, no match can be named as the one on top.
  if (!done && (count.next < count.top || count.before_top == count.total)) {
    return fmt::format("{}, matches: {}+", text, count.total);
  }
  if (count.before_top == count.total && done) {
    return fmt::format("{}, past the last of {} matches", text, count.total);
  }
  return fmt::format("{}, match {} of {}{}", text, count.before_top + 1, count.total, more);
}

std::vector<std::string> help_lines(const PagerOptions& options, std::uint16_t columns) {
  std::vector<KeyHelp> keys;
  const auto add = [&](std::string names, std::string action) {
    keys.push_back({std::move(names), std::move(action)});
  };
  add("Down, j, Enter, Ctrl-J", "down one line");
  add("Up, k", "up one line");
  if (options.page_keys) {
    add("PageDown, Space, f, Ctrl-F, Ctrl-V", "down one page");
    add("PageUp, b, Ctrl-B, Alt-V", "up one page");
    add("d, Ctrl-D", "down half a page");
    add("u, Ctrl-U", "up half a page");
    add("Home, g, <", "the top");
    add("End, G, >", "the last page");
  } else {
    add("PageDown", "down one page");
    add("PageUp", "up one page");
    add("Home", "the top");
    add("End", "the last page");
  }
  if (options.sideways_scrolling) add("Right, Left", "sideways by half the width");
  if (options.search) {
    add("/", "search forward (empty: the last pattern)");
    add("?", "search backward (empty: the last pattern)");
    if (options.next_match_key) add(key_name(*options.next_match_key), "next match");
    if (options.previous_match_key) add(key_name(*options.previous_match_key), "previous match");
  }
  if (options.position) add("=, Ctrl-G", "where the page is");
  if (options.help) add("h, F1", "this list of keys");
  if (options.page_keys) {
    add("Ctrl-L", "draw the screen again");
    add("Ctrl-Z", "suspend");
  }
  add("q, Q, Esc, Ctrl-C", "quit");
  keys.insert(keys.end(), options.host_keys.begin(), options.host_keys.end());

  std::uint64_t key_width = 0;
  for (const KeyHelp& key : keys) key_width = std::max(key_width, display_width(key.keys));
  // The key column takes at most half the width. Keys wider than it push their action to the
  // right while the row still fits; otherwise they are cut to it, so that every action shows.
  key_width = std::min<std::uint64_t>(key_width, columns / 2);
  std::vector<std::string> lines = {"Keys (any other key goes back):", ""};
  for (const KeyHelp& key : keys) {
    std::uint64_t width = display_width(key.keys);
    std::string line;
    if (width > key_width && key_width > 0 &&
        width + kColumnGap.size() + display_width(key.action) > columns) {
      line = cut_to_width(key.keys, key_width - 1);
      line += kEllipsis;
      width = display_width(line);
    } else {
      line = key.keys;
    }
    line.append(width < key_width ? key_width - width : 0, ' ');
    line += kColumnGap;
    line += key.action;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Returns true when the key was a scrolling key, even if the page was already at its edge, and
// false when the whole help fits or the key means something else. `help_top` must be set, as it is
// dereferenced unchecked.
bool scroll_help(Reading& reading, KeyPress press, std::size_t lines, std::uint16_t page_height) {
  if (lines <= page_height) return false;
  const std::uint64_t limit = bottom_limit(lines, page_height);
  std::uint64_t& top = *reading.help_top;
  switch (binding_of(press, &reading.options)) {
    case Binding::LineDown:
      top = std::min(limit, top + 1);
      return true;
    case Binding::LineUp:
      top = top > 0 ? top - 1 : 0;
      return true;
    case Binding::PageDown:
      top = std::min(limit, top + page_height);
      return true;
    case Binding::PageUp:
      // Compared before subtracting, since the offset is unsigned: from row 5 with a page of 24
      // the result is 0, not a wrapped value.
      top = top > page_height ? top - page_height : 0;
      return true;
    case Binding::HalfPageDown:
      // At least one row, so a page of height 1, whose half is 0, still moves.
      top = std::min<std::uint64_t>(limit, top + std::max(page_height / 2, 1));
      return true;
    case Binding::HalfPageUp:
      top = top > page_height / 2u ? top - std::max(page_height / 2, 1) : 0;
      return true;
    case Binding::Top:
      top = 0;
      return true;
    case Binding::Bottom:
      top = limit;
      return true;
    default:
      return false;
  }
}

}  // namespace scrivel
