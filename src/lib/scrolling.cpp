// SPDX-License-Identifier: MIT
// The scroll arithmetic behind the scroll keys.
#include "scrolling.hpp"

#include <algorithm>
#include <limits>

#include "content_lines.hpp"
#include "file_actions.hpp"
#include "line_cut.hpp"
#include "pager_state.hpp"
#include "screen.hpp"

namespace scrivel {
namespace {

// Asks the terminal on each call and keeps nothing, so a resize between two keys is taken in by
// the next one. Its callers pass a failed query on before they change the scroll position.
Result<std::uint16_t> current_page_height(const PagerHandle& handle, Terminal& terminal) {
  const auto size = terminal.size();
  if (!size) return fail(size.error());
  return page_height(size->rows, handle);
}

// The result is clamped to the bottom limit, not just the step: with 100 lines and a page of 20
// the limit is 80, so 10 down from 75 gives 80. A position already past the limit, say 90 after
// the window grew, is brought back to 80 too.
Status scroll_down(PagerHandle& handle, std::uint64_t n, Terminal& terminal) {
  const auto page = current_page_height(handle, terminal);
  if (!page) return fail(page.error());
  const std::uint64_t limit = bottom_limit(handle.buffer.size(), *page);
  // What can still be added before 64 bits overflow. Without it a huge count would wrap to a small
  // sum, and the min would take that as the new position.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - handle.scroll;
  handle.scroll = std::min(limit, handle.scroll + std::min(n, room));
  return {};
}

// Needs no terminal, as the only bound is row 0; comparing first keeps the unsigned subtraction
// from wrapping.
void scroll_up(PagerHandle& handle, std::uint64_t n) {
  handle.scroll = handle.scroll > n ? handle.scroll - n : 0;
}

// Line `number` (counted from 1) on top, as far as the bottom limit lets it; past the last line,
// the last page.
Status go_to_line(PagerHandle& handle, std::uint64_t number, Terminal& terminal) {
  const auto page = current_page_height(handle, terminal);
  if (!page) return fail(page.error());
  const ContentLines content = content_of(handle);
  // Numbers 0 and 1 both mean the first line, index 0.
  const std::uint64_t line = std::max<std::uint64_t>(number, 1) - 1;
  const std::uint64_t row =
      line < content.line_count() ? content.first_row(line) : content.row_count();
  handle.scroll = std::min(row, bottom_limit(content.row_count(), *page));
  return {};
}

}  // namespace

// A page height of 0 gives `lines` itself, one past the last index, so code that reads from the
// top line has to check it against the end.
std::uint64_t bottom_limit(std::uint64_t lines, std::uint16_t page_height) {
  return lines > page_height ? lines - page_height : 0;
}

Status scroll(PagerHandle& handle, Action action, Terminal& terminal,
              std::optional<std::uint64_t> count) {
  detail::PagerState& state = detail::state_of(handle);
  // File content is handed over whole here, so the cases below work on the host's buffer alone.
  if (state.file) return scroll_file(handle, state, action, terminal, count);
  switch (action) {
    case Action::LineDown:
      return scroll_down(handle, count.value_or(1), terminal);
    case Action::LineUp:
      scroll_up(handle, count.value_or(1));
      return {};
    case Action::Top:
      if (count) return go_to_line(handle, *count, terminal);
      handle.scroll = 0;
      handle.column = 0;
      return {};
    case Action::HalfPageDown:
    case Action::HalfPageUp: {
      // A count becomes the amount of both keys from then on, as in less.
      std::optional<std::uint64_t>& half_page = state.half_page;
      // Stored before scroll_down asks for the size, so the new amount stays even when that query
      // fails.
      if (count) half_page = *count;
      std::uint64_t rows = 0;
      if (half_page) {
        rows = *half_page;
      } else {
        const auto page = current_page_height(handle, terminal);
        if (!page) return fail(page.error());
        // At least one row, so that the key still moves on a page of 0 or 1. It is not stored:
        // until a count is given, the amount follows the window's height.
        rows = std::max(*page / 2, 1);
      }
      if (action == Action::HalfPageDown) return scroll_down(handle, rows, terminal);
      scroll_up(handle, rows);
      return {};
    }
    case Action::ColumnsLeft:
    case Action::ColumnsRight: {
      const auto size = terminal.size();
      if (!size) return fail(size.error());
      const std::uint64_t half = count.value_or(std::max(size->columns / 2, 1));
      if (action == Action::ColumnsLeft) {
        handle.column = handle.column > half ? handle.column - half : 0;
        return {};
      }
      // Never past the point where the longest line on screen ends at the right margin.
      const std::uint64_t longest = longest_line_on_screen(handle, page_height(size->rows, handle));
      const std::uint64_t limit = longest > size->columns ? longest - size->columns : 0;
      const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - handle.column;
      // The outer max keeps this key from moving left when shorter lines have come on screen. At
      // 80 columns with a longest line of 100 the limit is 20: column 0 goes to 20, and column 30
      // stays.
      handle.column =
          std::max(handle.column, std::min(handle.column + std::min(half, room), limit));
      return {};
    }
    // The whole content length always lands on the bottom limit.
    case Action::Bottom:
      if (count) return go_to_line(handle, *count, terminal);
      return scroll_down(handle, handle.buffer.size(), terminal);
    case Action::PageUp: {
      if (count) {
        scroll_up(handle, *count);
        return {};
      }
      const auto page = current_page_height(handle, terminal);
      if (!page) return fail(page.error());
      scroll_up(handle, *page);
      return {};
    }
    // The amount comes from this query, the limit from the one inside scroll_down.
    case Action::PageDown: {
      if (count) return scroll_down(handle, *count, terminal);
      const auto page = current_page_height(handle, terminal);
      if (!page) return fail(page.error());
      return scroll_down(handle, *page, terminal);
    }
    default:
      break;
  }
  return {};
}

// Works on the caller's numbers alone: no terminal query, no count and no remembered half page, so
// it cannot fail.
void scroll_rows(std::uint64_t& top, Action action, std::uint64_t lines,
                 std::uint16_t page_height) {
  const std::uint64_t limit = bottom_limit(lines, page_height);
  switch (action) {
    case Action::LineDown:
      top = std::min(limit, top + 1);
      return;
    case Action::LineUp:
      top = top > 0 ? top - 1 : 0;
      return;
    case Action::PageDown:
      top = std::min(limit, top + page_height);
      return;
    case Action::PageUp:
      top = top > page_height ? top - page_height : 0;
      return;
    case Action::HalfPageDown:
      top = std::min<std::uint64_t>(limit, top + std::max(page_height / 2, 1));
      return;
    case Action::HalfPageUp:
      // For a page of 1 the half is 0, so the test becomes top > 0 and the step of 1 cannot wrap.
      top = top > page_height / 2u ? top - std::max(page_height / 2, 1) : 0;
      return;
    case Action::Top:
      top = 0;
      return;
    case Action::Bottom:
      top = limit;
      return;
    default:
      return;
  }
}

// Header and footer lines do not count towards the width. A top past the end, or 0 rows, gives 0,
// which leaves the sideways keys no room to the right.
std::uint64_t longest_line_on_screen(const PagerHandle& handle, std::uint16_t rows) {
  std::uint64_t longest = 0;
  const Lines& lines = handle.buffer;
  // Comparing the distance from the top avoids the sum scroll + rows, which could overflow.
  for (std::uint64_t i = handle.scroll; i < lines.size() && i - handle.scroll < rows; ++i) {
    longest = std::max(longest, display_width(lines[i]));
  }
  return longest;
}

}  // namespace scrivel
