// SPDX-License-Identifier: MIT
// The search marks of the content rows last drawn, so that drawing the same lines again with the
// same pattern does not match them again: a costly pattern costs once, not once a screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "line_cut.hpp"
#include "pattern.hpp"
#include "scrivel/line_store.hpp"

namespace scrivel {

class MarkCache {
 public:
  // The marks of `pattern` in lines [first, first + count) of `lines`, taken from the last
  // window where it held them and matched where not. Valid until the next call.
  std::span<const std::vector<Mark>> window(const Lines& lines, std::uint64_t first,
                                            std::uint64_t count, const Pattern& pattern);
  // What is held no longer holds: the lines or the pattern changed.
  void forget() noexcept { held_ = 0; }

 private:
  std::uint64_t first_ = 0;
  std::uint64_t held_ = 0;
  std::vector<std::vector<Mark>> rows_;
  // The rows of the window being made; the last window's, to be reused, between two calls.
  std::vector<std::vector<Mark>> next_;
};

}  // namespace scrivel
