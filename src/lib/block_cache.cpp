// SPDX-License-Identifier: MIT
// pread through the one retry of interrupted calls, and the least-recently-used blocks.
#include "block_cache.hpp"

#include <unistd.h>

#include <algorithm>

#include "scrivel/base/system_io.hpp"

namespace scrivel {

// Bytes reach a caller in two layers. read_at repeats pread until the buffer is full or the file
// ends, and block_at rounds an offset down to its block, then answers from a slot or refills one
// through read_at. The slots and the clock that orders them by last use are shared by the cache's
// calls, which change them without a lock.
Result<std::size_t> read_at(int fd, std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = retry_interrupted([&] {
      return ::pread(fd, buffer.data() + done, buffer.size() - done,
                     static_cast<off_t>(offset + done));
    });
    if (n < 0) return fail_errno();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

BlockCache::BlockCache(int fd, std::size_t block_size, std::size_t blocks)
    : fd_(fd),
      block_size_(std::max<std::size_t>(block_size, 1)),
      slots_(std::max<std::size_t>(blocks, 1)) {}

Result<Block> BlockCache::block_at(std::uint64_t offset, std::uint64_t limit) {
  // With 4096-byte blocks, offset 5000 and limit 6000 give start 4096 and wanted 1904.
  const std::uint64_t start = offset - offset % block_size_;
  const auto wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(block_size_, limit > start ? limit - start : 0));
  if (offset >= limit) return Block{offset, {}};
  ++clock_;
  Slot* victim = nullptr;
  for (Slot& slot : slots_) {
    // A block read shorter than the limit now allows is read again: the file grew.
    if (slot.filled && slot.start == start && slot.size >= wanted) {
      slot.used = clock_;
      return Block{start, {slot.bytes.get(), wanted}};
    }
    // An unfilled slot beats any filled one; among filled ones the lowest clock value loses its
    // block.
    const bool older =
        victim == nullptr || (victim->filled && (!slot.filled || slot.used < victim->used));
    if (older) victim = &slot;
  }
  if (!victim->bytes) victim->bytes = std::make_unique_for_overwrite<char[]>(block_size_);
  // Unmarked before the read, since a failed read may leave new bytes under the old start.
  victim->filled = false;
  const auto read = read_at(fd_, start, {victim->bytes.get(), wanted});
  if (!read) return fail(read.error());
  victim->start = start;
  victim->size = *read;
  victim->used = clock_;
  victim->filled = true;
  return Block{start, {victim->bytes.get(), *read}};
}

void BlockCache::forget_from(std::uint64_t offset) noexcept {
  for (Slot& slot : slots_) {
    // The test uses the full block size, so a short last block goes too: offset 5000 drops the
    // block at 4096 but keeps the one at 0.
    if (slot.filled && slot.start + block_size_ > offset) slot.filled = false;
  }
}

}  // namespace scrivel
