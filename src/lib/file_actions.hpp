// SPDX-License-Identifier: MIT
// What the page's actions do when the content is a file: moving its top row, searching it,
// saying where the page is, numbering its lines, and following it as it grows.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "key_table.hpp"
#include "pager_state.hpp"
#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// The handle's `scroll` after the file's top moved: the byte of the file where the top row
// begins, so that the comparisons of positions (following, the view's changes) hold for a file.
void note_file_top(PagerHandle& handle, detail::PagerState& state, FileRow top);

// Moves the file's top as the scroll action `action` moves the page, as `scroll` does for the
// content lines: the line keys, page keys, half pages, top and bottom (to line `count` with a
// count), and sideways.
Status scroll_file(PagerHandle& handle, detail::PagerState& state, Action action,
                   Terminal& terminal, std::optional<std::uint64_t> count);

// Whether a page of `page` rows in `columns` columns from the file's top holds its last row.
Result<bool> file_end_on_page(detail::PagerState& state, std::uint16_t page, std::uint16_t columns);

// The last page on top, the file's size looked at again first, for G and while following.
Status file_to_last_page(PagerHandle& handle, detail::PagerState& state, Terminal& terminal);

// After a host's refresh (a resize among others): the top back on a row start of the layout
// now, and `scroll` back on it.
void settle_file_top(PagerHandle& handle, detail::PagerState& state, Terminal& terminal);

// Searches the file for `pattern` from the line after the top one (before it, backward),
// wrapping round, `times` matching lines on, on several threads; the outcome goes to the bottom
// row as the search of the content lines words it. `stop` ends it with the view left as it was.
void search_file(PagerHandle& handle, detail::PagerState& state, const Pattern& pattern,
                 bool backward, SearchStop stop, std::uint64_t times);

// "lines 67-80 of 900 (8%)" once the lines are counted; until then what is known: the lines on
// screen when their numbers are, and the byte of the file where the page ends with its percent.
std::string file_position_message(detail::PagerState& state, std::uint16_t page_height,
                                  std::uint16_t columns);

// Before a screen with line numbers: the top line's number, the index built as far as it (on
// several threads), `progress` told how far while that takes long and `stop` able to end it.
// A stop leaves the gutter without numbers until the view moves.
void number_file_top(detail::PagerState& state, WorkStop stop,
                     std::move_only_function<void(unsigned percent)> progress);

// What a followed file did since the last look: more lines, or cut short and read again from
// its start. True when the screen should be drawn again.
bool take_file_changes(PagerHandle& handle, detail::PagerState& state, std::span<const pollfd> fds);

}  // namespace scrivel
