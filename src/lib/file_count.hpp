// SPDX-License-Identifier: MIT
// Counting the lines of a file that a pattern matches without holding them: a stretch of the
// file at a time, in chunks on several threads, so that a count of any file goes on in slices.
#pragma once

#include <cstdint>

#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// What a count found in its stretch: the matching lines, and of them those that start before
// the byte it was given.
struct LinesCounted {
  std::uint64_t lines = 0;
  std::uint64_t before = 0;
  friend bool operator==(const LinesCounted&, const LinesCounted&) = default;
};

// The lines of the file on `fd`, of `size` bytes, that start in [begin, end) and whose visible
// text `pattern` matches (or the form `form` makes of them): counted in chunks of `chunk` bytes
// on up to `threads` threads, the calling one among them, each thread but that one with its own
// copy of the pattern. Memory is each thread's reading buffer, whatever the count.
Result<LinesCounted> count_in_file(int fd, std::uint64_t size, const Pattern& pattern,
                                   std::uint64_t begin, std::uint64_t end, std::uint64_t before,
                                   unsigned threads, std::uint64_t chunk,
                                   const SharedDisplayLine& form = {});

}  // namespace scrivel
