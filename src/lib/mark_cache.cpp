// SPDX-License-Identifier: MIT
// The window of marks, made from the last one where they overlap.
#include "mark_cache.hpp"

#include <utility>

namespace scrivel {

std::span<const std::vector<Mark>> MarkCache::window(const Lines& lines, std::uint64_t first,
                                                     std::uint64_t count, const Pattern& pattern) {
  next_.resize(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t line = first + k;
    if (line >= first_ && line - first_ < held_) {
      std::swap(next_[k], rows_[line - first_]);
    } else {
      pattern.marks_in(lines[line], next_[k]);
    }
  }
  std::swap(rows_, next_);
  first_ = first;
  held_ = count;
  return {rows_.data(), count};
}

}  // namespace scrivel
