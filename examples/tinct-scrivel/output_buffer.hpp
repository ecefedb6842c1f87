// SPDX-License-Identifier: MIT
// A program's collected output: one anonymous mapping that grows in place and gives its pages
// back as soon as their bytes have been used.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "scrivel/error.hpp"

namespace tinct_scrivel {

// The bytes live in a private anonymous mapping. Growing it with mremap moves pages instead of
// copying bytes, so collecting n bytes never needs room for more than n, and the pages of a
// part that is done with go back to the system at once, not when the whole is freed.
class OutputBuffer {
 public:
  OutputBuffer() noexcept = default;
  OutputBuffer(OutputBuffer&& other) noexcept;
  OutputBuffer& operator=(OutputBuffer&&) = delete;
  ~OutputBuffer();

  // Free room at the end for at least `bytes` more; fails when no memory can be mapped.
  scrivel::Result<std::span<char>> room(std::size_t bytes);
  // The first `bytes` of the last room given now hold output.
  void commit(std::size_t bytes) noexcept { size_ += bytes; }
  // All the output so far. Bytes before a released offset must no longer be read.
  std::string_view text() const noexcept { return {base_, size_}; }
  // Gives back the whole pages that lie before `offset` in text().
  void release_before(std::size_t offset) noexcept;

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t released_ = 0;
};

}  // namespace tinct_scrivel
