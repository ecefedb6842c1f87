// SPDX-License-Identifier: MIT
// Reading a big regular file in blocks on a few threads, each block's UTF-8 check and line feeds
// done by the thread that read it while the block is still in its cache.
#pragma once

#include <cstddef>
#include <string>

#include "scrivel/error.hpp"
#include "text.hpp"

namespace tinct {

// What a thread reads, checks and counts before its next block: small enough to stay in its
// cache from the read to the count, large enough that the reads cost little beside it.
inline constexpr std::size_t kReadBlock = 128 * 1024;

// Reads the open regular file `fd` with pread from offset bytes.size() up to `limit` into
// `bytes`, which holds the bytes before, on `threads` threads, `block` bytes at a time; fewer
// bytes when the file ends sooner (it shrank meanwhile). The check and the line feeds are those
// of all of `bytes`, as one pass over them finds. The first read that fails in file order is the
// error; memory running out throws bad_alloc.
scrivel::Result<Checked> read_checked(int fd, std::string& bytes, std::size_t limit,
                                      std::size_t threads, std::size_t block = kReadBlock);

}  // namespace tinct
