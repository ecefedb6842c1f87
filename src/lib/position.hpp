// SPDX-License-Identifier: MIT
// Where the page is: the position message, and its count of matches made in slices between keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "pager_state.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// Shows the position message, with its match count begun when a pattern is in force.
void show_position(const PagerHandle& handle, detail::PagerState& state);
// Whether the match count has lines left to look at.
bool counting(const PagerHandle& handle, const detail::PagerState& state);
// Counts on for about `budget`; true when it got further.
bool count_matches(const PagerHandle& handle, detail::PagerState& state,
                   std::chrono::milliseconds budget);
// Starts the count afresh, as after the host has refilled the content.
void restart_count(detail::PagerState& state);
// "rows 67-88 of 1000 (8%)" ("lines 67-80 of 900 (8%)" with the content in lines), with
// ", match 3 of 17" when a pattern is in force.
std::string position_message(const PagerHandle& handle, const detail::PagerState& state,
                             std::uint16_t page_height);
// The match count's part of the position message: ", match 3 of 17", ", matches: 5+" while the
// count goes on, and so on; empty when no count is made. A paged file's is counted by its bytes.
std::string match_count_text(const PagerHandle& handle, const detail::PagerState& state);

}  // namespace scrivel
