// SPDX-License-Identifier: MIT
// The blocks are checked apart, each from the first byte in it that starts a sequence to the
// last; the few bytes between two blocks' checks are checked after the join. In valid UTF-8
// every byte that is not a trail byte starts a sequence, so cutting there keeps every piece
// valid; and pieces that are all valid make a valid whole however they were cut.
#include "chunked_read.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "fork_join.hpp"
#include "scrivel/base/system_io.hpp"
#include "scrivel/base/utf8_check.hpp"

namespace tinct {
namespace {

// A sequence has at most three trail bytes: a block this long holds a sequence start near each
// of its ends unless it is invalid there.
constexpr std::size_t kMinBlock = 8;
constexpr std::size_t kLongestSequence = 4;

bool is_trail(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

struct Block {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t got = 0;  // bytes read
  int error = 0;        // errno of a read that failed
  std::size_t check_begin = 0, check_end = 0;
  bool valid = false;
  std::uint64_t line_feeds = 0;
};

// The first sequence start among the block's first four bytes. Four trail bytes in a row are
// invalid wherever the cut, so the check may begin at the first of them; a short last block of
// trail bytes is left whole to the check between it and the block before.
std::size_t first_start(const char* data, const Block& block) {
  const std::size_t end = block.offset + block.size;
  for (std::size_t at = block.offset; at < std::min(block.offset + kLongestSequence, end); ++at) {
    if (!is_trail(data[at])) return at;
  }
  return block.size < kLongestSequence ? end : block.offset;
}

// The last sequence start among the block's last four bytes from `begin` on; the end when the
// block is the file's last (every sequence ends there) or when those four bytes are trail bytes
// (invalid, and checked so).
std::size_t last_start(const char* data, const Block& block, std::size_t begin, bool last) {
  const std::size_t end = block.offset + block.size;
  if (last) return end;
  const std::size_t lowest = std::max(begin, end - std::min(end, kLongestSequence));
  for (std::size_t at = end; at > lowest;) {
    if (!is_trail(data[--at])) return at;
  }
  return end;
}

void read_block(int fd, char* data, Block& block) {
  while (block.got < block.size) {
    const ssize_t n = scrivel::retry_interrupted([&] {
      return ::pread(fd, data + block.offset + block.got, block.size - block.got,
                     static_cast<off_t>(block.offset + block.got));
    });
    if (n < 0) {
      block.error = errno;
      return;
    }
    if (n == 0) return;
    block.got += static_cast<std::size_t>(n);
  }
}

void check_block(const char* data, Block& block, bool last) {
  block.line_feeds = count_line_feeds(std::string_view(data + block.offset, block.got));
  block.check_begin = block.offset == 0 ? 0 : first_start(data, block);
  block.check_end = last_start(data, block, block.check_begin, last);
  block.valid =
      scrivel::first_invalid_utf8(std::string_view(
          data + block.check_begin, block.check_end - block.check_begin)) == std::string_view::npos;
}

// The bytes before `from` as the first block, already read, then blocks of `size` up to `limit`.
std::vector<Block> plan_blocks(std::size_t from, std::size_t limit, std::size_t size) {
  std::vector<Block> blocks;
  blocks.reserve(1 + (limit - from + size - 1) / size);
  blocks.push_back(Block{.offset = 0, .size = from, .got = from});
  for (std::size_t at = from; at < limit; at += size) {
    blocks.push_back(Block{.offset = at, .size = std::min(size, limit - at)});
  }
  return blocks;
}

// Where a serial read would have stopped: at the first failed read or the end of the file.
const Block* first_short(const std::vector<Block>& blocks) {
  for (const auto& block : blocks) {
    if (block.error != 0 || block.got < block.size) return &block;
  }
  return nullptr;
}

}  // namespace

scrivel::Result<Checked> read_checked(int fd, std::string& bytes, std::size_t limit,
                                      std::size_t threads, std::size_t block) {
  const std::size_t from = std::min(bytes.size(), limit);
  std::vector<Block> blocks = plan_blocks(from, limit, std::max(block, kMinBlock));
  // Room beyond the size, as for a serial read, for the replacements of invalid UTF-8.
  bytes.reserve(limit + limit / 64 + 4096);
  std::exception_ptr thrown;
  // Unfilled, so that each thread takes the page faults of its own blocks.
  bytes.resize_and_overwrite(limit, [&](char* data, std::size_t) noexcept {
    try {
      std::atomic<std::size_t> next{0};
      fork_join(std::min(threads, blocks.size()), [&](std::size_t) {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < blocks.size();) {
          read_block(fd, data, blocks[i]);
          if (blocks[i].error == 0 && blocks[i].got == blocks[i].size) {
            check_block(data, blocks[i], i + 1 == blocks.size());
          }
        }
      });
    } catch (...) {
      thrown = std::current_exception();
      return from;
    }
    const Block* stop = first_short(blocks);
    return stop == nullptr ? limit : stop->offset + stop->got;
  });
  if (thrown) std::rethrow_exception(thrown);

  if (const Block* stop = first_short(blocks)) {
    if (stop->error != 0) return scrivel::fail(scrivel::Error::from_errno(stop->error));
    // The file shrank while it was read: the blocks' findings do not fit what it holds now.
    return Checked{.valid_utf8 = scrivel::first_invalid_utf8(bytes) == std::string_view::npos,
                   .line_feeds = count_line_feeds(bytes)};
  }
  Checked checked{.valid_utf8 = true};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    checked.line_feeds += blocks[i].line_feeds;
    checked.valid_utf8 = checked.valid_utf8 && blocks[i].valid;
    if (i + 1 < blocks.size()) {
      const std::size_t begin = blocks[i].check_end, end = blocks[i + 1].check_begin;
      checked.valid_utf8 =
          checked.valid_utf8 && scrivel::first_invalid_utf8(std::string_view(bytes).substr(
                                    begin, end - begin)) == std::string_view::npos;
    }
  }
  return checked;
}

}  // namespace tinct
