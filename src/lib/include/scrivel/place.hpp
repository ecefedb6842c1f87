// SPDX-License-Identifier: MIT
// A place in the pager's content: one of the host's lines, and a byte of that line's text.
#pragma once

#include <compare>
#include <cstdint>

namespace scrivel {

// `line` counts the host's lines from 0 (the rows, for content not in lines); `offset` is a byte
// offset into that line's text: what its rows show after their prefix, escape sequences left
// out. A place names the same character however the line is laid out (wrapped or not, for any
// width, with or without a gutter), so it outlives a refill where a row index does not.
struct Place {
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
  friend auto operator<=>(const Place&, const Place&) = default;
};

}  // namespace scrivel
