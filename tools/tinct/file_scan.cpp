// SPDX-License-Identifier: MIT
// Each block is checked from the first byte in it that starts a sequence up to the first such
// byte of the next block, which its thread reads too: in valid UTF-8 every byte that is not a
// trail byte starts a sequence, so cutting there keeps every piece valid, and pieces that are
// all valid make a valid whole however they were cut. The few bytes a block reads of the next
// are compared with what the next one read, so a file that changes meanwhile is never taken
// for valid on the strength of bytes it no longer holds.
#include "file_scan.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "fork_join.hpp"
#include "scrivel/base/system_io.hpp"
#include "scrivel/base/utf8_check.hpp"

namespace tinct {
namespace {

// A sequence has at most three trail bytes.
constexpr std::size_t kLongestSequence = 4;

bool is_trail(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where a check may start among the first bytes of a block, `first` (up to four of them, fewer
// only at the end of the file): the first that starts a sequence. Four trail bytes in a row are
// invalid wherever the cut, so the check may begin at the first of them; fewer at the end of the
// file are left whole to the check of the block before.
std::size_t check_start(std::string_view first) {
  for (std::size_t at = 0; at < first.size(); ++at) {
    if (!is_trail(first[at])) return at;
  }
  return first.size() < kLongestSequence ? first.size() : 0;
}

bool is_feed_unit(const char* unit, Encoding encoding) {
  return encoding == Encoding::Utf16LittleEndian ? unit[0] == '\n' && unit[1] == '\0'
                                                 : unit[0] == '\0' && unit[1] == '\n';
}

struct Block {
  std::size_t offset = 0;  // from the start of the bytes
  std::size_t size = 0;
  std::size_t got = 0;  // bytes read of its own
  int error = 0;        // errno of a read that failed
  bool valid = true;
  std::string head{};  // its first bytes, up to four
  std::string next{};  // the next block's first bytes, as this block's thread read them
};

// The findings of one block's `bytes` at `offset`, into the scan's tables; `beyond` holds the
// bytes after it that its UTF-8 check reaches into.
void find_in(std::string_view bytes, std::string_view beyond, Encoding encoding, std::size_t offset,
             FileScan& scan, Block& block) {
  for (std::size_t at = 0; at < bytes.size(); at += kDigestBlock) {
    const std::string_view part = bytes.substr(at, kDigestBlock);
    const std::size_t index = (offset + at) / kDigestBlock;
    scan.digests[index] = XXH3_128bits(part.data(), part.size());
    scan.block_feeds[index] = static_cast<std::uint32_t>(count_feeds(part, encoding));
    const std::size_t first = find_feed(part, encoding);
    scan.first_feed[index] =
        first == std::string_view::npos ? kNoFeed : static_cast<std::uint32_t>(first);
  }
  block.head = std::string(bytes.substr(0, kLongestSequence));
  if (encoding != Encoding::Utf8) return;
  const std::size_t begin = offset == 0 ? 0 : check_start(block.head);
  const std::size_t end = bytes.size() + check_start(beyond);
  std::string_view checked(bytes.data() + begin, end - begin);
  block.valid = scrivel::first_invalid_utf8(checked) == std::string_view::npos;
}

void size_tables(FileScan& scan, std::size_t size) {
  const std::size_t blocks = (size + kDigestBlock - 1) / kDigestBlock;
  scan.digests.resize(blocks);
  scan.block_feeds.resize(blocks);
  scan.first_feed.resize(blocks);
}

// The totals over the blocks, and whether the last unit is a line end.
void add_up(FileScan& scan, std::string_view last_unit, Encoding encoding) {
  scan.feeds = 0;
  for (const std::uint32_t feeds : scan.block_feeds) scan.feeds += feeds;
  const std::size_t unit = feed_size(encoding);
  scan.ends_in_feed = scan.size % unit == 0 && last_unit.size() == unit &&
                      (encoding == Encoding::Utf8 ? last_unit[0] == '\n'
                                                  : is_feed_unit(last_unit.data(), encoding));
}

}  // namespace

std::uint64_t count_feeds(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::Utf8) return count_line_feeds(bytes);
  std::uint64_t feeds = 0;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2)
    feeds += is_feed_unit(&bytes[at], encoding);
  return feeds;
}

std::size_t find_feed(std::string_view bytes, Encoding encoding, std::size_t from) {
  if (encoding == Encoding::Utf8) return bytes.find('\n', from);
  for (std::size_t at = from; at + 1 < bytes.size(); at += 2) {
    if (is_feed_unit(&bytes[at], encoding)) return at;
  }
  return std::string_view::npos;
}

scrivel::Result<FileScan> scan_file(int fd, std::uint64_t base, std::size_t limit,
                                    Encoding encoding, std::size_t threads, std::size_t block) {
  const std::size_t step =
      std::max<std::size_t>((block + kDigestBlock - 1) / kDigestBlock * kDigestBlock, kDigestBlock);
  std::vector<Block> blocks;
  blocks.reserve((limit + step - 1) / step);
  for (std::size_t at = 0; at < limit; at += step) {
    blocks.push_back(Block{.offset = at, .size = std::min(step, limit - at)});
  }
  FileScan scan;
  size_tables(scan, limit);
  std::vector<std::string> last_units(blocks.size());
  std::atomic<std::size_t> next{0};
  fork_join(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(blocks.size(), 1)),
            [&](std::size_t) {
              // The block and the first bytes of the next, which its check reaches into.
              std::string buffer(step + kLongestSequence, '\0');
              for (std::size_t i;
                   (i = next.fetch_add(1, std::memory_order_relaxed)) < blocks.size();) {
                Block& b = blocks[i];
                const std::size_t wanted = std::min(b.size + kLongestSequence, limit - b.offset);
                std::size_t got = 0;
                while (got < wanted) {
                  const ssize_t n = scrivel::retry_interrupted([&] {
                    return ::pread(fd, buffer.data() + got, wanted - got,
                                   static_cast<off_t>(base + b.offset + got));
                  });
                  if (n < 0) {
                    b.error = errno;
                    break;
                  }
                  if (n == 0) break;
                  got += static_cast<std::size_t>(n);
                }
                b.got = std::min(got, b.size);
                const std::string_view own(buffer.data(), b.got);
                const std::string_view beyond(buffer.data() + b.got, got - b.got);
                b.next = std::string(beyond);
                find_in(own, beyond, encoding, b.offset, scan, b);
                last_units[i] =
                    std::string(own.substr(own.size() - std::min(own.size(), feed_size(encoding))));
              }
            });
  // Where a serial read would have stopped: at the first failed read or the end of the file.
  std::size_t end = blocks.size();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].error != 0) return scrivel::fail(scrivel::Error::from_errno(blocks[i].error));
    if (blocks[i].got < blocks[i].size) {
      end = i + 1;
      break;
    }
  }
  scan.size = end == 0 ? 0 : blocks[end - 1].offset + blocks[end - 1].got;
  scan.valid_utf8 = encoding == Encoding::Utf8;
  for (std::size_t i = 0; i < end; ++i) {
    const bool last = i + 1 == end;
    // A block cut short, or one whose next bytes were not what the next block read: the file
    // changed while it was read, and nothing is taken for valid.
    const bool whole =
        last ? end == blocks.size()
             : blocks[i].next ==
                   std::string_view(blocks[i + 1].head).substr(0, blocks[i].next.size());
    scan.valid_utf8 = scan.valid_utf8 && blocks[i].valid && whole;
  }
  // The digest block where reading stopped holds the findings of what was read.
  size_tables(scan, scan.size);
  add_up(scan, end == 0 ? std::string_view() : std::string_view(last_units[end - 1]), encoding);
  return scan;
}

FileScan scan_bytes(std::string_view bytes, Encoding encoding) {
  FileScan scan;
  scan.size = bytes.size();
  size_tables(scan, bytes.size());
  Block block;
  find_in(bytes, {}, encoding, 0, scan, block);
  scan.valid_utf8 = encoding == Encoding::Utf8 && block.valid;
  add_up(scan, bytes.substr(bytes.size() - std::min(bytes.size(), feed_size(encoding))), encoding);
  return scan;
}

}  // namespace tinct
