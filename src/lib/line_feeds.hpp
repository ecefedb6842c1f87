// SPDX-License-Identifier: MIT
// Finding and counting line feeds: in bytes at hand eight bytes a step, and over a stretch of a
// file on several threads, by granules, as the line index of a large file is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "parallel_tasks.hpp"
#include "scrivel/error.hpp"

namespace scrivel {

std::uint64_t count_line_feeds(std::string_view bytes) noexcept;

// Where the `n`th line feed of `bytes` is (n from 1), or npos when `bytes` holds fewer; then
// `n` is left less the line feeds it holds, so the search can go on in the bytes after.
std::size_t find_line_feed(std::string_view bytes, std::uint64_t& n) noexcept;

// How a count over a file is cut up: what each task takes and each read of it.
struct CountLayout {
  std::size_t granule = 0;                       // the stretch each count is of
  std::uint64_t task_bytes = 16ull << 20;        // a multiple of the granule, made one if not
  std::size_t read_bytes = 256u << 10;           // likewise
  std::uint64_t bytes_per_thread = 32ull << 20;  // the work that pays for one more thread
};

struct CountReach {
  // Every granule before this offset is counted: the end asked for, or less when the work was
  // stopped or the file ended sooner than expected (it shrank).
  std::uint64_t end = 0;
  bool stopped = false;
};

// Counts the line feeds of `fd` in each granule of [begin, end): counts[i] for the bytes from
// begin + i * granule, the last granule ending at `end`. `counts` has room for every granule.
// Progress goes as bytes of a file of `file_size` counted, from `begin` on.
Result<CountReach> count_granules(int fd, std::uint64_t begin, std::uint64_t end,
                                  std::span<std::uint32_t> counts, const CountLayout& layout,
                                  WorkOptions work, std::uint64_t file_size);

}  // namespace scrivel
