// SPDX-License-Identifier: MIT
// The scroll arithmetic of the page's scroll keys, and of the key list page.
#pragma once

#include <cstdint>
#include <optional>

#include "key_table.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// The largest position the downward keys give: lines - page height, or 0 when the lines fit.
std::uint64_t bottom_limit(std::uint64_t lines, std::uint16_t page_height);

// Moves the scroll position (or, sideways, the column) as `action` says, for one of the page's
// scroll actions. Every downward move and each page key queries the size of `terminal` afresh;
// a failed query leaves the position as it was. A count makes the line and page keys move that
// many rows, the half-page keys too (and from then on), the sideways keys that many columns, and
// the top and bottom keys go to the line of that number.
Status scroll(PagerHandle& handle, Action action, Terminal& terminal,
              std::optional<std::uint64_t> count = std::nullopt);

// Moves `top`, the first of `lines` rows shown `page_height` at a time, as the scroll action
// `action` moves the page.
void scroll_rows(std::uint64_t& top, Action action, std::uint64_t lines, std::uint16_t page_height);

// The longest display width of the content lines on screen (`rows` of them from the top line).
std::uint64_t longest_line_on_screen(const PagerHandle& handle, std::uint16_t rows);

}  // namespace scrivel
