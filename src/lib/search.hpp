// SPDX-License-Identifier: MIT
// The search: from the top line to the next line that matches, wrapping round the content.
#pragma once

#include <string_view>

#include "pager_state.hpp"
#include "pattern.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// Searches for `text` (the last pattern when it is empty) from the line after the top one,
// wrapping round the content, and moves the top line to the match; the outcome of a search that
// does not simply move, and a bad pattern, become the bottom row's message. The direction a
// next-match key repeats is the prompt's to set, not this. A search that `stop` ends leaves the
// view where it was.
void search(PagerHandle& handle, detail::PagerState& state, std::string_view text, bool backward,
            SearchStop stop = nullptr);

// Forgets the pattern, its marks and the count of its matches.
void clear_search(detail::PagerState& state);

}  // namespace scrivel
