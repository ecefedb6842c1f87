// SPDX-License-Identifier: MIT
// The bytes of the bottom row.
#include "bottom_row.hpp"

#include <fmt/format.h>

#include <iterator>

#include "file_actions.hpp"
#include "line_cut.hpp"
#include "position.hpp"
#include "utf8.hpp"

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
    const std::string where =
        state.file ? file_position_message(detail::state_of(handle), page_height, width) +
                         match_count_text(handle, state)
                   : position_message(handle, state, page_height);
    append_cut_line(out, where, {0, width});
  } else if (!state.bottom.progress.empty()) {
    start_bottom_row(out, row);
    append_cut_line(out, in_caret_notation(state.bottom.progress), {0, width});
  }
}

std::string in_caret_notation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const FrontCharacter c = front_character(text.substr(at));
    if (c.kind != FrontCharacter::Kind::Whole) {
      // A byte that starts no character goes out as what it cannot be taken for.
      out += '?';
      ++at;
      continue;
    }
    const char32_t code = c.code_point;
    if (code < 0x20 || code == 0x7f) {
      out += '^';
      out += static_cast<char>(code ^ 0x40);
    } else if (code >= 0x80 && code < 0xa0) {
      // A C1 control is ESC and a letter in seven bits: U+009B is ESC [, shown as ^[[.
      out += "^[";
      out += static_cast<char>(code - 0x40);
    } else {
      out.append(text.substr(at, c.size));
    }
    at += c.size;
  }
  return out;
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
