// SPDX-License-Identifier: MIT
// Reading a file by blocks with pread: the few blocks last used kept, so that the bytes of a
// large file are read where they are needed and never all held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "scrivel/error.hpp"

namespace scrivel {

// Reads into `buffer` the bytes of `fd` from `offset` on, through short and interrupted reads:
// how many it read, fewer than asked only at the end of the file.
Result<std::size_t> read_at(int fd, std::uint64_t offset, std::span<char> buffer);

// The bytes of one block as read: from `start` on, up to the block's size, fewer at the end of
// what is read.
struct Block {
  std::uint64_t start = 0;
  std::string_view bytes;
  std::uint64_t end() const noexcept { return start + bytes.size(); }
};

// A fixed number of blocks of one size, aligned to multiples of that size, the least recently
// used one read over when another is needed. Views it gives are valid until its next call.
class BlockCache {
 public:
  BlockCache(int fd, std::size_t block_size, std::size_t blocks);

  std::size_t block_size() const noexcept { return block_size_; }

  // The block that holds `offset`, read no further than `limit` (the file's size as known).
  // For an offset at or past `limit`, or one the file no longer reaches, its bytes are empty.
  Result<Block> block_at(std::uint64_t offset, std::uint64_t limit);

  // Forgets the blocks that hold bytes from `offset` on: the file changed there.
  void forget_from(std::uint64_t offset) noexcept;

 private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    std::uint64_t start = 0;
    std::size_t size = 0;
    std::uint64_t used = 0;  // when it was last used, by the cache's own clock
    bool filled = false;
  };

  int fd_;
  std::size_t block_size_;
  std::vector<Slot> slots_;
  std::uint64_t clock_ = 0;
};

}  // namespace scrivel
