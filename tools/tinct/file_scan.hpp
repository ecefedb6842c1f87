// SPDX-License-Identifier: MIT
// The first pass over a regular file: read in blocks on a few threads and let go again, each
// block's UTF-8 check, line ends and digests found by the thread that read it while the block is
// still in its cache. The text is then read again piece by piece as it is needed (text.hpp), each
// piece checked against the digests of this pass.
#pragma once

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scrivel/error.hpp"
#include "text.hpp"

namespace tinct {

// What a thread reads, checks and counts before its next block: small enough to stay in its
// cache from the read to the count, large enough that the reads cost little beside it.
inline constexpr std::size_t kReadBlock = 128 * 1024;
// The bytes one digest covers. A piece read again is checked a whole block at a time, so it
// reads up to a block more at either end; smaller blocks mean more digests to keep.
inline constexpr std::size_t kDigestBlock = 16 * 1024;
// In FileScan::first_feed: a block without a line end.
inline constexpr std::uint32_t kNoFeed = UINT32_MAX;

// What the first pass found in a file's bytes, from their start (byte order mark included).
struct FileScan {
  std::size_t size = 0;     // the bytes read: the limit, or fewer when the file shrank meanwhile
  bool valid_utf8 = false;  // false also when the file changed while it was read
  std::uint64_t feeds = 0;  // line ends: bytes, or for UTF-16 code units, of '\n'
  bool ends_in_feed = false;
  // For each block of kDigestBlock bytes: its XXH3 128-bit digest, its line ends, and the offset
  // in the block of its first line end, or kNoFeed.
  std::vector<XXH128_hash_t> digests;
  std::vector<std::uint32_t> block_feeds;
  std::vector<std::uint32_t> first_feed;
};

// The bytes of a line end in `encoding`.
inline std::size_t feed_size(Encoding encoding) {
  return encoding == Encoding::Utf8 ? 1 : 2;
}

// The line ends in `bytes` (which start at a code unit), and where the first one starts.
std::uint64_t count_feeds(std::string_view bytes, Encoding encoding);
std::size_t find_feed(std::string_view bytes, Encoding encoding, std::size_t from = 0);

// Reads `limit` bytes of the open regular file `fd` from `base` on, with pread, on `threads`
// threads, `block` bytes at a time (rounded up to whole digest blocks), keeping none of them;
// fewer when the file ends sooner. The UTF-8 check (skipped for UTF-16) and the line ends are
// those one pass over the bytes finds. The first read that fails in file order is the error.
scrivel::Result<FileScan> scan_file(int fd, std::uint64_t base, std::size_t limit,
                                    Encoding encoding, std::size_t threads,
                                    std::size_t block = kReadBlock);

// The same findings for bytes in memory, on this thread.
FileScan scan_bytes(std::string_view bytes, Encoding encoding);

}  // namespace tinct
