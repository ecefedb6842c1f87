// SPDX-License-Identifier: MIT
// The line store as the loop fills it between keys: grown in small pages, so that an append
// never waits for a huge page to be zeroed while a key waits for the append.
#pragma once

#include "scrivel/line_store.hpp"

namespace scrivel::detail {

// While one lives, `lines` grows in small pages, and a block that was given huge pages gets
// small ones for the rest of it.
struct LinesInLoop {
  explicit LinesInLoop(Lines& lines) noexcept : lines_(lines) {
    lines_.small_pages_ = true;
    if (lines_.huge_pages_advised_) {
      lines_.block_.use_small_pages();
      lines_.huge_pages_advised_ = false;
    }
  }
  ~LinesInLoop() { lines_.small_pages_ = false; }
  LinesInLoop(const LinesInLoop&) = delete;
  LinesInLoop& operator=(const LinesInLoop&) = delete;

 private:
  Lines& lines_;
};

}  // namespace scrivel::detail
