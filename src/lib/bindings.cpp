// SPDX-License-Identifier: MIT
// The pager's key bindings and the scroll arithmetic behind them.
#include "bindings.hpp"

#include <algorithm>
#include <limits>

#include "screen.hpp"

namespace scrivel {
namespace {

Result<std::uint16_t> current_page_height(const PagerHandle& handle, Terminal& terminal) {
  const auto size = terminal.size();
  if (!size) return fail(size.error());
  return page_height(size->rows, handle);
}

Status scroll_down(PagerHandle& handle, std::uint64_t n, Terminal& terminal) {
  const auto page = current_page_height(handle, terminal);
  if (!page) return fail(page.error());
  const std::uint64_t limit = bottom_limit(handle.buffer.size(), *page);
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - handle.scroll;
  handle.scroll = std::min(limit, handle.scroll + std::min(n, room));
  return {};
}

void scroll_up(PagerHandle& handle, std::uint64_t n) {
  handle.scroll = handle.scroll > n ? handle.scroll - n : 0;
}

}  // namespace

Binding binding_of(KeyPress press) {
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
      return {};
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
    case Binding::Quit:
    case Binding::Forward:
      break;
  }
  return {};
}

}  // namespace scrivel
