// SPDX-License-Identifier: MIT
// A paged file's filter brought up to date within a run, where the reader can see it go and stop
// it.
#pragma once

#include <cstdint>
#include <optional>

#include "file_count.hpp"
#include "file_view.hpp"
#include "pager_state.hpp"
#include "pattern.hpp"
#include "run.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// Under a filter, the top put where it is asked to go (`FileFilter::pending_top`) once the
// filter has found the line: the first shown line from there on, or, when it shows none after
// it, the last page. While the pass has not found it the top stays where it is.
void place_filtered_top(PagerHandle& handle, detail::PagerState& state, Terminal& terminal);

// Of the lines a filter shows, the first after `start` (before it, backward) that matches,
// wrapping round them (`wrapped` then set): each read from the file and matched as the search
// matches it, `stop` asked every few lines.
Result<std::optional<std::uint64_t>> next_shown_match(FileView& view, const Pattern& pattern,
                                                      std::uint64_t start, bool backward,
                                                      SearchStop& stop, bool& wrapped);

// Of the lines a filter shows, those with an index in [from, to) that match, and of them those
// that start before the byte `top`: each read from the file and matched as the search matches it.
Result<LinesCounted> count_shown_matches(FileView& view, const Pattern& pattern, std::size_t from,
                                         std::size_t to, std::uint64_t top);

// Before the view moves or the screen is drawn: the filter's pass over the lines not yet decided
// (all of them for a new filter, those that came since for a file that grew), the file's size
// looked at again first when `look_again`. The first screen is drawn as soon as its lines are
// found, the bottom row says how far the pass has come while it goes on, and Control+C or Esc
// stops it: the filter then shows the lines found before the stop, and the bottom row says so.
// A failed read is said there too; only the terminal's failures are returned.
Status bring_filter_up_to_date(Run& run, bool look_again = false);

}  // namespace scrivel
