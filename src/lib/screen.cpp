// SPDX-License-Identifier: MIT
// Drawing one screen: erase, header rows, the content window at the scroll position, footer rows.
#include "screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "bottom_row.hpp"
#include "content_lines.hpp"
#include "file_screen.hpp"
#include "key_list.hpp"
#include "line_cut.hpp"
#include "pager_state.hpp"

namespace scrivel {
namespace {

// ED 2: erase the whole display; the cursor stays where it is.
constexpr std::string_view kErase = "\x1b[2J";

std::uint16_t saturated_rows(const std::optional<std::vector<std::string>>& lines) {
  if (!lines) return 0;
  return static_cast<std::uint16_t>(
      std::min<std::size_t>(lines->size(), std::numeric_limits<std::uint16_t>::max()));
}

std::uint16_t header_rows(const PagerHandle& handle) {
  return saturated_rows(handle.header);
}
std::uint16_t footer_rows(const PagerHandle& handle) {
  return saturated_rows(handle.footer);
}

// CUP: ESC [ row+1 ; column+1 H.
void move_cursor(std::string& out, std::uint32_t row, std::uint32_t column) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", row + 1, column + 1);
}

// The content rows: `shown` lines from the top line, each cut to the window of columns (a row's
// prefix held in place), with the marks of the search pattern while they are shown.
void append_content(std::string& out, const PagerHandle& handle, detail::PagerState& state,
                    std::uint16_t h, std::uint64_t shown, std::uint16_t columns) {
  const std::uint64_t first = handle.scroll;
  const ContentLines content = content_of(handle);
  const auto window = [&](std::uint64_t row) {
    return ColumnWindow{handle.column, columns, content.prefix(row)};
  };
  const SearchState& search = state.search;
  if (search.marking && search.pattern) {
    const auto marks = state.search.marks.window(content, first, shown, *search.pattern);
    for (std::uint64_t k = 0; k < shown; ++k) {
      move_cursor(out, static_cast<std::uint32_t>(h + k), 0);
      append_cut_line(out, handle.buffer[first + k], window(first + k), marks[k]);
    }
    return;
  }
  for (std::uint64_t k = 0; k < shown; ++k) {
    move_cursor(out, static_cast<std::uint32_t>(h + k), 0);
    append_cut_line(out, handle.buffer[first + k], window(first + k));
  }
}

// Every row of one screen of `size`, as the bytes that go after the erase.
void make_screen(std::string& out, const PagerHandle& handle, detail::PagerState& state,
                 TerminalSize size) {
  const std::uint16_t rows = size.rows;
  const std::uint16_t columns = size.columns;
  const std::uint16_t page = page_height(rows, handle);

  // Lines past the 65,535th could be on no screen.
  const std::uint16_t h = header_rows(handle);
  for (std::uint16_t i = 0; i < h; ++i) {
    move_cursor(out, i, 0);
    append_cut_line(out, (*handle.header)[i], {0, columns});
  }

  const std::uint64_t lines = handle.buffer.size();
  if (state.key_list_top) {
    // The key list stands in for the content, header and footer kept.
    const std::vector<std::string> page_rows =
        key_list_page_rows(state.options, columns, page, *state.key_list_top);
    for (std::uint64_t k = 0; k < page_rows.size(); ++k) {
      move_cursor(out, static_cast<std::uint32_t>(h + k), 0);
      append_cut_line(out, page_rows[k], {0, columns});
    }
  } else if (state.file) {
    append_file_rows(out, state, h, page, columns, handle.column);
  } else if (handle.scroll < lines) {
    append_content(out, handle, state, h, std::min<std::uint64_t>(page, lines - handle.scroll),
                   columns);
  }

  // The footer's last line sits on the bottom row; lines that would fall above the top are
  // skipped.
  if (handle.footer) {
    const std::vector<std::string>& footer = *handle.footer;
    const std::size_t skipped = footer.size() > rows ? footer.size() - rows : 0;
    const std::uint32_t top = static_cast<std::uint32_t>(rows - (footer.size() - skipped));
    for (std::size_t j = skipped; j < footer.size(); ++j) {
      move_cursor(out, static_cast<std::uint32_t>(top + (j - skipped)), 0);
      append_cut_line(out, footer[j], {0, columns});
    }
  }

  if (rows > 0) append_bottom_row(out, handle, state, rows - 1, columns, page);
}

// With scroll_in_place: the screen as a scroll of the last one when it is one, else whole; the
// screen written is kept for the next.
Status draw_by_scrolling(const PagerHandle& handle, detail::PagerState& state, Terminal& terminal,
                         std::string& bytes, TerminalSize size) {
  DrawnScreen& drawn = state.drawn;
  const ContentRows content{header_rows(handle), page_height(size.rows, handle)};
  const std::optional<std::string> scrolled = scrolled_screen(drawn, bytes, size, content);
  drawn.valid = false;
  if (scrolled) {
    terminal.write(*scrolled);
  } else {
    terminal.write(kErase);
    if (auto flushed = terminal.flush(); !flushed) return flushed;
    if (!bytes.empty()) terminal.write(bytes);
  }
  if (auto flushed = terminal.flush(); !flushed) return flushed;
  std::swap(drawn.bytes, bytes);
  drawn.size = size;
  drawn.valid = true;
  return {};
}

}  // namespace

std::uint16_t page_height(std::uint16_t rows, const PagerHandle& handle) {
  const std::uint32_t fixed = std::uint32_t{header_rows(handle)} + footer_rows(handle);
  return fixed < rows ? static_cast<std::uint16_t>(rows - fixed) : 0;
}

Status draw_screen(const PagerHandle& handle, Terminal& terminal, std::string& bytes) {
  // The size comes first, since every line is cut at the width. When it cannot be had, the
  // terminal gets the erase all the same, flushed, and nothing after it.
  const auto size = terminal.size();
  if (!size) {
    detail::state_of(handle).drawn.valid = false;
    terminal.write(kErase);
    if (auto flushed = terminal.flush(); !flushed) return flushed;
    return fail(size.error());
  }
  return draw_screen(handle, terminal, bytes, *size);
}

Status draw_screen(const PagerHandle& handle, Terminal& terminal, std::string& bytes,
                   TerminalSize size) {
  // Every byte of the screen is made before the erase goes out, so the erased screen shows for
  // no longer than the write of the rest takes, however long marking the matches takes.
  bytes.clear();
  detail::PagerState& state = detail::state_of(handle);
  make_screen(bytes, handle, state, size);
  if (state.options.scroll_in_place) return draw_by_scrolling(handle, state, terminal, bytes, size);
  terminal.write(kErase);
  if (auto flushed = terminal.flush(); !flushed) return flushed;
  if (!bytes.empty()) terminal.write(bytes);
  return terminal.flush();
}

Status draw_screen(const PagerHandle& handle, Terminal& terminal) {
  std::string bytes;
  return draw_screen(handle, terminal, bytes);
}

Status draw_bottom_row(const PagerHandle& handle, Terminal& terminal, std::string& bytes) {
  const auto size = terminal.size();
  if (!size) return fail(size.error());
  if (size->rows == 0) return {};
  bytes.clear();
  append_bottom_row(bytes, handle, detail::state_of(handle), size->rows - 1, size->columns,
                    page_height(size->rows, handle));
  if (!bytes.empty()) terminal.write(bytes);
  return terminal.flush();
}

}  // namespace scrivel
