// SPDX-License-Identifier: MIT
// From rows to places and back: a walk over the rows of one line, measuring their text.
#include "places.hpp"

#include "line_text.hpp"
#include "screen.hpp"
#include "scrolling.hpp"

namespace scrivel {

Place place_of_row(const ContentLines& content, std::uint64_t row) {
  if (row >= content.row_count()) return {content.line_count(), 0};
  if (!content.in_lines()) return {row, 0};
  const std::uint64_t line = content.line_of(row);
  std::uint64_t offset = 0;
  // Adds up the text of the line's earlier rows: with sizes 80, 80 and 20, the third row begins at
  // offset 160.
  for (std::uint64_t r = content.first_row(line); r < row; ++r) {
    offset += row_text_size(content.rows()[r], content.prefix(r));
  }
  return {line, offset};
}

std::optional<std::uint64_t> row_of_place(const ContentLines& content, Place place) {
  if (place.line >= content.line_count()) return std::nullopt;
  const std::uint64_t first = content.first_row(place.line);
  if (!content.in_lines() || place.offset == 0) return first;
  const std::uint64_t end = content.end_row(place.line);
  std::uint64_t start = 0;
  for (std::uint64_t row = first; row < end; ++row) {
    start += row_text_size(content.rows()[row], content.prefix(row));
    // By now `start` is where the next row begins, so an offset on a boundary goes to the later
    // row: with sizes 80 and 80, offset 80 fails 80 < 80 and is found in the second row.
    if (place.offset < start) return row;
  }
  return end - 1;
}

void put_on_top(PagerHandle& handle, Place place, Terminal& terminal) {
  const ContentLines content = content_of(handle);
  if (const auto row = row_of_place(content, place)) {
    handle.scroll = *row;
    return;
  }
  const auto size = terminal.size();
  const std::uint16_t page = size ? page_height(size->rows, handle) : 1;
  handle.scroll = bottom_limit(content.row_count(), page);
}

std::optional<Place> place_to_keep(const PagerHandle& handle, const detail::PagerState& state) {
  if (!state.options.keep_place) return std::nullopt;
  if (handle.buffer.empty()) return state.kept_place;
  const ContentLines content = content_of(handle);
  if (!content.in_lines()) return std::nullopt;
  // Working the place out from the row again would round it down to the row's start: offset 100 in
  // a row that begins at 80 would come back as 80, and repeated refreshes at changing widths could
  // drift towards the line's start.
  if (state.placed && state.placed->row == handle.scroll) return state.placed->place;
  return place_of_row(content, handle.scroll);
}

void keep_place(PagerHandle& handle, detail::PagerState& state, Place place, Terminal& terminal) {
  if (handle.buffer.empty()) {
    state.kept_place = place;
    return;
  }
  state.kept_place.reset();
  // Cleared before the early return, so rows not in lines leave no old record behind.
  state.placed.reset();
  if (!content_of(handle).in_lines()) return;
  put_on_top(handle, place, terminal);
  // Needs the scroll position put_on_top has just set, as place_to_keep compares against it to
  // tell whether the top has moved.
  state.placed = detail::PagerState::PlacedTop{place, handle.scroll};
}

}  // namespace scrivel
