// SPDX-License-Identifier: MIT
// The search: from the top line to the next line that matches, wrapping round the content.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "pager_state.hpp"
#include "pattern.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// Searches for `text` (the last pattern when it is empty) from the line after the top one,
// wrapping round the content, and moves the top to the match, `times` matching lines on; the
// outcome of a search that does not simply move, and a bad pattern, become the bottom row's
// message. The lines are the host's when the content is in lines: the matching line's first row
// goes on top, or, when the match begins further down the line than a page of `page_height`
// rows shows, the row where it begins. The direction a next-match key repeats is the prompt's to
// set, not this. A search that `stop` ends leaves the view where it was.
void search(PagerHandle& handle, detail::PagerState& state, std::string_view text, bool backward,
            SearchStop stop = nullptr, std::uint64_t times = 1,
            std::uint16_t page_height = std::numeric_limits<std::uint16_t>::max());

// Forgets the pattern, its marks and the count of its matches.
void clear_search(detail::PagerState& state);

}  // namespace scrivel
