// SPDX-License-Identifier: MIT
// A program's collected output: one mapping that grows in place and gives its pages back as soon
// as their bytes have been used.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "scrivel/error.hpp"
#include "scrivel/growing_mapping.hpp"

namespace tinct_scrivel {

// The bytes live in a growing mapping, so collecting n bytes never needs room for more than n,
// and the pages of a part that is done with go back to the system at once, not when the whole
// is freed.
class OutputBuffer {
 public:
  OutputBuffer() noexcept = default;
  OutputBuffer(OutputBuffer&& other) noexcept
      : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
  OutputBuffer& operator=(OutputBuffer&&) = delete;

  // Free room at the end for at least `bytes` more; fails when no memory can be mapped.
  scrivel::Result<std::span<char>> room(std::size_t bytes);
  // The first `bytes` of the last room given now hold output.
  void commit(std::size_t bytes) noexcept { size_ += bytes; }
  // All the output so far. Bytes before a released offset must no longer be read.
  std::string_view text() const noexcept { return {block_.data(), size_}; }
  // Gives back the whole pages that lie before `offset` in text().
  void release_before(std::size_t offset) noexcept { block_.release_before(offset); }

 private:
  scrivel::GrowingMapping block_;
  std::size_t size_ = 0;
};

}  // namespace tinct_scrivel
