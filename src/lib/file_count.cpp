// SPDX-License-Identifier: MIT
// The count over a stretch of a file: each chunk read line by line on a thread of its own, the
// chunks' counts added once every one is done.
#include "file_count.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_cache.hpp"
#include "file_search.hpp"
#include "parallel_tasks.hpp"

namespace scrivel {
namespace {

// Each thread's reading buffer, to begin with; it grows to hold the longest line, up to the
// bytes of a line that are matched, as many as the view shows (the search's own cut).
constexpr std::size_t kReaderBuffer = 256u << 10;
constexpr std::size_t kLongestMatched = SearchLayout{}.longest;
// The block a chunk's first line start is looked for in.
constexpr std::size_t kSkipBlock = 64u << 10;

// The first line that starts in [from, to): after the first line feed at or past byte
// `from - 1`. Only the chunk's own bytes are read for it, so that a line of gigabytes over many
// chunks is read whole by the one chunk it starts in, not by every chunk it passes.
Result<std::optional<std::uint64_t>> first_line_start(int fd, std::uint64_t from, std::uint64_t to,
                                                      std::vector<char>& block) {
  if (from == 0) return std::optional<std::uint64_t>(0);
  block.resize(kSkipBlock);
  for (std::uint64_t at = from - 1; at + 1 < to;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - 1 - at));
    const auto read = read_at(fd, at, {block.data(), want});
    if (!read) return fail(read.error());
    if (*read == 0) break;
    if (const void* feed = std::memchr(block.data(), '\n', *read); feed != nullptr) {
      return std::optional<std::uint64_t>(
          at + static_cast<std::uint64_t>(static_cast<const char*>(feed) - block.data()) + 1);
    }
    at += *read;
  }
  return std::optional<std::uint64_t>();
}

}  // namespace

Result<LinesCounted> count_in_file(int fd, std::uint64_t size, const Pattern& pattern,
                                   std::uint64_t begin, std::uint64_t end, std::uint64_t before,
                                   unsigned threads, std::uint64_t chunk,
                                   const SharedDisplayLine& form) {
  end = std::min(end, size);
  if (begin >= end) return LinesCounted{};
  chunk = std::max<std::uint64_t>(chunk, 1);
  const auto chunks = static_cast<std::size_t>((end - begin + chunk - 1) / chunk);
  threads = static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, chunks));

  std::vector<LinesCounted> counts(chunks);
  std::vector<std::unique_ptr<LineReader>> readers(threads);
  PatternPerThread patterns(pattern, threads);
  std::vector<std::string> scratches(threads);
  std::vector<std::vector<char>> blocks(threads);
  FirstFailure failures;

  const auto task = [&](std::size_t index, TaskStop& stop) {
    const std::uint64_t from = begin + index * chunk;
    const std::uint64_t to = std::min(end, from + chunk);
    const unsigned thread = stop.thread();
    if (!readers[thread])
      readers[thread] = std::make_unique<LineReader>(fd, size, kReaderBuffer, kLongestMatched);
    const auto own = patterns.on(thread);
    if (!own) return failures.record(own.error(), stop);
    const auto first = first_line_start(fd, from, to, blocks[thread]);
    if (!first) return failures.record(first.error(), stop);
    if (!*first) return;
    LineReader& reader = *readers[thread];
    if (auto sought = reader.seek(**first); !sought) return failures.record(sought.error(), stop);
    LinesCounted& count = counts[index];
    for (;;) {
      const auto line = reader.next();
      if (!line) return failures.record(line.error(), stop);
      if (!*line || (*line)->start >= to) return;
      const std::string_view text = form ? form((*line)->text, scratches[thread]) : (*line)->text;
      if (!(*own)->matches(text)) continue;
      ++count.lines;
      if ((*line)->start < before) ++count.before;
    }
  };
  run_tasks(chunks, threads, nullptr, task);
  if (failures.failure()) return fail(*failures.failure());
  LinesCounted total;
  for (const LinesCounted& count : counts) {
    total.lines += count.lines;
    total.before += count.before;
  }
  return total;
}

}  // namespace scrivel
