// SPDX-License-Identifier: MIT
// A place in the pager's content: one of the host's lines, or a line of a paged file, and a byte
// of that line's text.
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

// A place in a file paged with `Pager::page_file`: the line that starts at byte `line_start` of
// the file, and the byte of that line's text where a row of it begins (0 for its first row, and
// whenever lines are not wrapped). It outlives a resize and a change of the layout.
struct FilePlace {
  std::uint64_t line_start = 0;
  std::uint64_t offset = 0;
  friend auto operator<=>(const FilePlace&, const FilePlace&) = default;
};

}  // namespace scrivel
