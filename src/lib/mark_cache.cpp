// SPDX-License-Identifier: MIT
// The window of marks, made from the last one where they overlap.
#include "mark_cache.hpp"

#include <utility>

namespace scrivel {

std::span<const std::vector<Mark>> MarkCache::window(const ContentLines& content,
                                                     std::uint64_t first, std::uint64_t count,
                                                     const Pattern& pattern) {
  next_.resize(count);
  for (std::uint64_t k = 0; k < count;) {
    if (holds(first + k)) {
      std::swap(next_[k], rows_[first + k - first_]);
      ++k;
      continue;
    }
    // The rows up to the next one held are matched together, so a line over several of them is
    // matched once.
    std::uint64_t end = k + 1;
    while (end < count && !holds(first + end)) ++end;
    marks_in_rows(content, first + k, pattern, scratch_, std::span(next_).subspan(k, end - k));
    k = end;
  }
  std::swap(rows_, next_);
  first_ = first;
  held_ = count;
  return {rows_.data(), count};
}

}  // namespace scrivel
