// SPDX-License-Identifier: MIT
// The bottom row over the footer: the search prompt while it is open, else a message or the
// position until the next key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pager_state.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// Appends the bytes that put the prompt, the message or the position, if there is one, over row
// `row`: nothing when there is none, so that the footer shows.
void append_bottom_row(std::string& out, const PagerHandle& handle, const detail::PagerState& state,
                       std::uint16_t row, std::uint16_t width, std::uint16_t page_height);

// A message for the bottom row with its control characters as ^X (C1 ones as ^[X) and bytes
// that are no UTF-8 as "?", so that none of it can act on the terminal.
std::string in_caret_notation(std::string_view text);

// What every key on the page does first: the message and the position go.
void clear_bottom_row(BottomRow& bottom);

// Closes the prompt and the key list page, drops a count and clears the bottom row, as a run
// starts: whatever the last run ended with, a new one opens on the page. The pattern and its
// marks stay, as they stay over a refill.
void close_what_is_open(detail::PagerState& state);

}  // namespace scrivel
