// SPDX-License-Identifier: MIT
// The pager's key bindings and the scroll arithmetic behind them.
#include "bindings.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "reading.hpp"
#include "screen.hpp"

namespace scrivel {
namespace {

// Turns key presses into bindings and carries out those that scroll. binding_of tries the keys
// turned on by the options first and then the fixed ones; scroll changes the handle's position or
// column, taking page sizes from the terminal at the time of the key. Downward moves all go
// through scroll_down, which holds the limit, while upward moves stop at zero. Sizes are queried
// before anything is changed, so an error leaves the handle alone.
Result<std::uint16_t> current_page_height(const PagerHandle& handle, Terminal& terminal) {
  const auto size = terminal.size();
  if (!size) return fail(size.error());
  return page_height(size->rows, handle);
}

Status scroll_down(PagerHandle& handle, std::uint64_t n, Terminal& terminal) {
  const auto page = current_page_height(handle, terminal);
  if (!page) return fail(page.error());
  const std::uint64_t limit = bottom_limit(handle.buffer.size(), *page);
  // Capping the step at the room left keeps the sum from wrapping past the 64-bit maximum.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - handle.scroll;
  // The limit also pulls back a position already past it: with 100 lines and a page of 24 the
  // limit is 76, so a step of 1 from 90 ends at 76.
  handle.scroll = std::min(limit, handle.scroll + std::min(n, room));
  return {};
}

void scroll_up(PagerHandle& handle, std::uint64_t n) {
  handle.scroll = handle.scroll > n ? handle.scroll - n : 0;
}

}  // namespace

namespace {

// Shift is not looked at, since it is needed to type characters such as '?' or 'G'.
bool plain(KeyPress press) {
  return !contains(press.modifiers, Modifiers::Control) &&
         !contains(press.modifiers, Modifiers::Alt);
}

bool only_control(KeyPress press) {
  return contains(press.modifiers, Modifiers::Control) &&
         !contains(press.modifiers, Modifiers::Alt);
}

// less's paging keys. A letter counts plain or with Control as the table says; Shift is part of
// an upper-case letter.
struct PageKey {
  char32_t character;
  bool plain;
  bool control;
  Binding binding;
};

// Each character has one row, so the order of rows does not matter. A press whose modifiers do not
// fit its row falls through to the later checks, which is how Control+G can still reach Position.
constexpr PageKey kPageKeys[] = {
    {U' ', true, false, Binding::PageDown},    {U'f', true, true, Binding::PageDown},
    {U'v', false, true, Binding::PageDown},    {U'b', true, true, Binding::PageUp},
    {U'd', true, true, Binding::HalfPageDown}, {U'u', true, true, Binding::HalfPageUp},
    {U'g', true, false, Binding::Top},         {U'<', true, false, Binding::Top},
    {U'G', true, false, Binding::Bottom},      {U'>', true, false, Binding::Bottom},
    {U'l', false, true, Binding::Redraw},      {U'z', false, true, Binding::Suspend},
};

// The first match wins, so the order of the checks settles conflicts: a next-match key that is
// also an enabled paging key pages instead of searching. nullopt means that no option claims the
// press.
std::optional<Binding> optional_binding(KeyPress press, const PagerOptions& options) {
  const Key key = press.key;
  if (options.sideways_scrolling) {
    if (key == Key::Left) return Binding::ColumnsLeft;
    if (key == Key::Right) return Binding::ColumnsRight;
  }
  if (options.page_keys && key.code == Key::Code::Char) {
    // Alt-V, as in Emacs.
    if (key.value == U'v' && contains(press.modifiers, Modifiers::Alt) &&
        !contains(press.modifiers, Modifiers::Control)) {
      return Binding::PageUp;
    }
    for (const PageKey& page_key : kPageKeys) {
      if (key.value != page_key.character) continue;
      if ((page_key.plain && plain(press)) || (page_key.control && only_control(press))) {
        return page_key.binding;
      }
    }
  }
  if (options.search && key.code == Key::Code::Char && plain(press)) {
    if (key.value == U'/') return Binding::SearchForward;
    if (key.value == U'?') return Binding::SearchBackward;
  }
  if (options.position &&
      (key.is_character(U'=') ? plain(press) : key.is_character(U'g') && only_control(press))) {
    return Binding::Position;
  }
  if (options.help && ((key.is_character(U'h') && plain(press)) || key == Key::function(1))) {
    return Binding::Help;
  }
  if (options.search && plain(press)) {
    if (options.next_match_key && key == *options.next_match_key) return Binding::NextMatch;
    if (options.previous_match_key && key == *options.previous_match_key) {
      return Binding::PreviousMatch;
    }
  }
  return std::nullopt;
}

}  // namespace

Binding binding_of(KeyPress press, const PagerOptions* options) {
  // The options go first so that they can override the fixed keys below. Those are mostly matched
  // without regard to modifiers, so Control+J moves down a line just as j does.
  if (options != nullptr) {
    if (const auto binding = optional_binding(press, *options)) return *binding;
  }
  using Code = Key::Code;
  switch (press.key.code) {
    case Code::Enter:
    case Code::Down:
      return Binding::LineDown;
    case Code::Up:
      return Binding::LineUp;
    case Code::Home:
      return Binding::Top;
    case Code::End:
      return Binding::Bottom;
    case Code::PageUp:
      return Binding::PageUp;
    case Code::PageDown:
      return Binding::PageDown;
    case Code::Esc:
      return Binding::Quit;
    case Code::Char:
      switch (press.key.value) {
        case U'j':
          return Binding::LineDown;
        case U'k':
          return Binding::LineUp;
        case U'q':
        case U'Q':
          return Binding::Quit;
        // Raw mode turns the interrupt key off, so Control+C arrives here and must still quit.
        case U'c':
          return contains(press.modifiers, Modifiers::Control) ? Binding::Quit : Binding::Forward;
        default:
          return Binding::Forward;
      }
    default:
      return Binding::Forward;
  }
}

// The comparison guards the unsigned subtraction: 100 lines on a page of 24 give 76, while 10
// lines give 0 instead of wrapping around.
std::uint64_t bottom_limit(std::uint64_t lines, std::uint16_t page_height) {
  return lines > page_height ? lines - page_height : 0;
}

Status scroll(PagerHandle& handle, Binding binding, Terminal& terminal) {
  switch (binding) {
    case Binding::LineDown:
      return scroll_down(handle, 1, terminal);
    case Binding::LineUp:
      scroll_up(handle, 1);
      return {};
    case Binding::Top:
      handle.scroll = 0;
      // Top also returns to the left edge; Bottom keeps the column.
      handle.column = 0;
      return {};
    case Binding::HalfPageDown: {
      const auto page = current_page_height(handle, terminal);
      if (!page) return fail(page.error());
      // At least one line, so the key still moves on a page one row high, where the half rounds
      // down to 0. scroll_down queries the size again for its limit, and if that fails nothing has
      // moved.
      return scroll_down(handle, std::max(*page / 2, 1), terminal);
    }
    case Binding::HalfPageUp: {
      const auto page = current_page_height(handle, terminal);
      if (!page) return fail(page.error());
      scroll_up(handle, std::max(*page / 2, 1));
      return {};
    }
    case Binding::ColumnsLeft:
    case Binding::ColumnsRight: {
      const auto size = terminal.size();
      if (!size) return fail(size.error());
      // Half the screen width, at least one column: 80 columns give steps of 40.
      const std::uint64_t half = std::max(size->columns / 2, 1);
      if (binding == Binding::ColumnsLeft) {
        handle.column = handle.column > half ? handle.column - half : 0;
        return {};
      }
      // Never past the point where the longest line on screen ends at the right margin.
      const std::uint64_t longest = longest_line_on_screen(handle, page_height(size->rows, handle));
      const std::uint64_t limit = longest > size->columns ? longest - size->columns : 0;
      // With a longest line of 100 and 80 columns the limit is 20, so the first press from 0 stops
      // at 20 rather than 40. The outer max keeps a column already past the limit, as when shorter
      // lines have come on screen, from jumping left on a press to the right.
      handle.column = std::max(handle.column, std::min(handle.column + half, limit));
      return {};
    }
    // The whole content length always lands on the bottom limit.
    case Binding::Bottom:
      return scroll_down(handle, handle.buffer.size(), terminal);
    case Binding::PageUp: {
      const auto page = current_page_height(handle, terminal);
      if (!page) return fail(page.error());
      scroll_up(handle, *page);
      return {};
    }
    // The amount comes from this query, the limit from the one inside scroll_down.
    case Binding::PageDown: {
      const auto page = current_page_height(handle, terminal);
      if (!page) return fail(page.error());
      return scroll_down(handle, *page, terminal);
    }
    // Bindings that do not scroll change nothing and count as success.
    default:
      break;
  }
  return {};
}

}  // namespace scrivel
