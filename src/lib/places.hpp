// SPDX-License-Identifier: MIT
// Places and rows: the place a row begins, the row that shows a place, and the place of the top
// kept across a refresh.
#pragma once

#include <cstdint>
#include <optional>

#include "content_lines.hpp"
#include "pager_state.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/place.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// The place where row `row` begins: its line, and the offset in that line's text where the
// row's part of it begins. A row past the end gives the line after the last, offset 0.
Place place_of_row(const ContentLines& content, std::uint64_t row);

// The row that shows `place`: the row of its line whose part of the text holds the offset (the
// first row for offset 0, the last for an offset past the line's text); nothing for a place past
// the last line.
std::optional<std::uint64_t> row_of_place(const ContentLines& content, Place place);

// Puts `place` on top: the scroll position becomes the row that shows it, or for a place past
// the last line the last page, for the page height a size query of `terminal` gives (when the
// query fails, the last row).
void put_on_top(PagerHandle& handle, Place place, Terminal& terminal);

// With keep_place, what a refresh keeps: the place of the top while the content is in lines (the
// place the last refresh put there, while the top has not moved from it); the one kept from
// before while there is no content at all.
std::optional<Place> place_to_keep(const PagerHandle& handle, const detail::PagerState& state);
// After the refresh: content in lines gets `place` back on top; no content at all keeps it for a
// later refresh; rows not in lines keep what the host set.
void keep_place(PagerHandle& handle, detail::PagerState& state, Place place, Terminal& terminal);

}  // namespace scrivel
