// SPDX-License-Identifier: MIT
// The search marks of the content rows last drawn, so that drawing the same lines again with the
// same pattern does not match them again: a costly pattern costs once, not once a screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "content_lines.hpp"
#include "line_cut.hpp"
#include "line_text.hpp"
#include "pattern.hpp"
#include "scrivel/line_store.hpp"

namespace scrivel {

class MarkCache {
 public:
  // The marks of `pattern` in rows [first, first + count) of `content`, taken from the last
  // window where it held them and matched where not. Valid until the next call.
  std::span<const std::vector<Mark>> window(const ContentLines& content, std::uint64_t first,
                                            std::uint64_t count, const Pattern& pattern);
  // The same for rows that are each a line of their own.
  std::span<const std::vector<Mark>> window(const Lines& lines, std::uint64_t first,
                                            std::uint64_t count, const Pattern& pattern) {
    return window(ContentLines(lines, nullptr), first, count, pattern);
  }
  // What is held no longer holds: the lines or the pattern changed.
  void forget() noexcept { held_ = 0; }

 private:
  bool holds(std::uint64_t row) const noexcept { return row >= first_ && row - first_ < held_; }

  std::uint64_t first_ = 0;
  std::uint64_t held_ = 0;
  std::vector<std::vector<Mark>> rows_;
  // The rows of the window being made; the last window's, to be reused, between two calls.
  std::vector<std::vector<Mark>> next_;
  TextScratch scratch_;
};

}  // namespace scrivel
