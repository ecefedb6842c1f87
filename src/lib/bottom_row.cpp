// SPDX-License-Identifier: MIT
// The bytes of the bottom row.
#include "bottom_row.hpp"

#include <fmt/format.h>

#include <iterator>

#include "line_cut.hpp"
#include "position.hpp"

namespace scrivel {
namespace {

// CUP to the row, SGR 0 so no colour of the lines above leaks in, EL 2 over what was there.
void start_bottom_row(std::string& out, std::uint16_t row) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};1H\x1b[0m\x1b[2K", row + 1);
}

}  // namespace

void append_bottom_row(std::string& out, const PagerHandle& handle, const detail::PagerState& state,
                       std::uint16_t row, std::uint16_t width, std::uint16_t page_height) {
  if (state.prompt) {
    start_bottom_row(out, row);
    append_cut_line(out, prompt_row(*state.prompt, width), {0, width});
  } else if (!state.bottom.message.empty()) {
    start_bottom_row(out, row);
    append_cut_line(out, state.bottom.message, {0, width});
  } else if (state.bottom.position_shown) {
    start_bottom_row(out, row);
    append_cut_line(out, position_message(handle, state, page_height), {0, width});
  }
}

void clear_bottom_row(BottomRow& bottom) {
  bottom.message.clear();
  bottom.position_shown = false;
  bottom.count.reset();
}

void close_what_is_open(detail::PagerState& state) {
  state.prompt.reset();
  state.key_list_top.reset();
  state.count.reset();
  clear_bottom_row(state.bottom);
}

}  // namespace scrivel
