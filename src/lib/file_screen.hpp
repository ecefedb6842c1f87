// SPDX-License-Identifier: MIT
// The rows of a paged file as the screen shows them: the gutter of line numbers, each line cut
// at the width or wrapped, the search's marks.
#pragma once

#include <cstdint>
#include <string>

#include "file_view.hpp"
#include "pager_state.hpp"

namespace scrivel {

// The gutter's columns: the widest line number it may show, at least 7 digits, and a space; 0
// without line numbers.
std::uint16_t gutter_width(const detail::PagerState& state);
// How the file's lines make rows in `columns` columns.
FileLayout file_layout(const detail::PagerState& state, std::uint16_t columns);

// Appends `page` rows of the file from its top, each at a cursor move to its screen row from
// `first_row` on, cut to `columns` from `column` (the gutter held in place). A failed read ends
// the rows there and says so in the bottom row.
void append_file_rows(std::string& out, detail::PagerState& state, std::uint16_t first_row,
                      std::uint16_t page, std::uint16_t columns, std::uint64_t column);

// Appends every row of a file that fits on one screen, each ended by a line feed, as the
// screen would show them from its first row.
Status append_file_print(std::string& out, detail::PagerState& state, std::uint16_t columns);

// The longest display width of the file's lines on a page of `page` rows from its top.
Result<std::uint64_t> longest_file_line(detail::PagerState& state, std::uint16_t page,
                                        std::uint16_t columns);

}  // namespace scrivel
