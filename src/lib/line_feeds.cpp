// SPDX-License-Identifier: MIT
// Line feeds counted a word at a time (a zero-byte test on the word xor-ed with line feeds,
// summed in byte lanes), and the parallel count of a file's granules.
#include "line_feeds.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "block_cache.hpp"

namespace scrivel {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
constexpr std::uint64_t kEvenBytes = 0x00ff00ff00ff00ff;
// A byte lane holds at most 255, so lanes are summed before that many words have gone in.
constexpr std::size_t kWordsPerLaneSum = 255;

std::uint64_t load(const char* at) noexcept {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// 1 in every byte lane of `word` that holds a line feed, 0 in the others.
std::uint64_t feed_lanes(std::uint64_t word) noexcept {
  const std::uint64_t x = word ^ (kOnes * '\n');
  // The high bit of each lane is set exactly where x has a byte other than zero; no carry
  // crosses a lane, since no lane's low seven bits can overflow into the next.
  const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
  return (~nonzero >> 7) & kOnes;
}

std::uint64_t sum_lanes(std::uint64_t lanes) noexcept {
  lanes = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
  return (lanes * 0x0001000100010001) >> 48;
}

std::uint64_t ceil_to(std::uint64_t value, std::uint64_t unit) noexcept {
  return std::max<std::uint64_t>((value + unit - 1) / unit * unit, unit);
}

// How often the calling thread reports progress: every 1/64 of the work, at most every 8 MiB.
constexpr std::uint64_t kProgressSteps = 64;
constexpr std::uint64_t kLongestProgressStep = 8ull << 20;

}  // namespace

std::uint64_t count_line_feeds(std::string_view bytes) noexcept {
  const char* at = bytes.data();
  std::size_t words = bytes.size() / 8;
  std::uint64_t total = 0;
  while (words >= 4) {
    const std::size_t rounds = std::min(words / 4, kWordsPerLaneSum);
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    for (std::size_t i = 0; i < rounds; ++i, at += 32) {
      a += feed_lanes(load(at));
      b += feed_lanes(load(at + 8));
      c += feed_lanes(load(at + 16));
      d += feed_lanes(load(at + 24));
    }
    total += sum_lanes(a) + sum_lanes(b) + sum_lanes(c) + sum_lanes(d);
    words -= rounds * 4;
  }
  for (; words > 0; --words, at += 8) total += sum_lanes(feed_lanes(load(at)));
  for (const char* end = bytes.data() + bytes.size(); at < end; ++at) total += *at == '\n';
  return total;
}

std::size_t find_line_feed(std::string_view bytes, std::uint64_t& n) noexcept {
  // Whole pieces are counted, and the piece that holds the one looked for is searched.
  constexpr std::size_t kPiece = 256;
  for (std::size_t from = 0; from < bytes.size(); from += kPiece) {
    const std::string_view piece = bytes.substr(from, kPiece);
    const std::uint64_t here = count_line_feeds(piece);
    if (here < n) {
      n -= here;
      continue;
    }
    for (std::size_t at = 0;; ++at) {
      at = piece.find('\n', at);
      if (--n == 0) return from + at;
    }
  }
  return std::string_view::npos;
}

Result<CountReach> count_granules(int fd, std::uint64_t begin, std::uint64_t end,
                                  std::span<std::uint32_t> counts, const CountLayout& layout,
                                  WorkOptions work, std::uint64_t file_size) {
  const std::size_t granule = std::max<std::size_t>(layout.granule, 1);
  if (end <= begin) return CountReach{end, false};
  const std::uint64_t task_bytes = ceil_to(layout.task_bytes, granule);
  const auto read_bytes = static_cast<std::size_t>(ceil_to(layout.read_bytes, granule));
  const std::uint64_t bytes = end - begin;
  const std::size_t tasks = static_cast<std::size_t>((bytes + task_bytes - 1) / task_bytes);
  const unsigned threads = threads_for(bytes, work.threads, layout.bytes_per_thread);

  // Where each task got to: its end once done. A task cut short leaves the ones after it out.
  std::vector<std::uint64_t> reached(tasks);
  for (std::size_t i = 0; i < tasks; ++i) reached[i] = begin + i * task_bytes;
  std::atomic<std::uint64_t> counted{0};
  FirstFailure failures;
  std::uint64_t reported = 0;
  const std::uint64_t progress_step = std::min(kLongestProgressStep, bytes / kProgressSteps + 1);

  const auto task = [&](std::size_t index, TaskStop& stop) {
    const std::uint64_t from = begin + index * task_bytes;
    const std::uint64_t to = std::min(end, from + task_bytes);
    const auto buffer = std::make_unique_for_overwrite<char[]>(read_bytes);
    std::uint64_t at = from;
    while (at < to) {
      if (stop()) return;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(read_bytes, to - at));
      const auto read = read_at(fd, at, {buffer.get(), want});
      if (!read) return failures.record(read.error(), stop);
      // Each granule is counted whole, from its start: the reads are granule multiples.
      const std::size_t first = static_cast<std::size_t>((at - begin) / granule);
      for (std::size_t g = 0; g * granule < *read; ++g) {
        const std::string_view piece(buffer.get() + g * granule,
                                     std::min(granule, *read - g * granule));
        counts[first + g] = static_cast<std::uint32_t>(count_line_feeds(piece));
      }
      at += *read;
      reached[index] = at;
      const std::uint64_t total_counted =
          counted.fetch_add(*read, std::memory_order_relaxed) + *read;
      if (*read < want) return;  // the file ends sooner than it did
      if (work.progress != nullptr && *work.progress && stop.on_calling_thread() &&
          total_counted - reported >= progress_step) {
        reported = total_counted;
        (*work.progress)(begin + total_counted, file_size);
      }
    }
  };
  const bool stopped = run_tasks(tasks, threads, work.stop, task);
  if (failures.failure()) return fail(*failures.failure());
  if (work.progress != nullptr && *work.progress)
    (*work.progress)(begin + counted.load(), file_size);

  // The count reaches as far as the tasks in a row from the first got; a file that ended inside
  // a granule leaves that granule out unless it is the last one asked for.
  std::uint64_t reach = begin;
  for (std::size_t i = 0; i < tasks; ++i) {
    const std::uint64_t task_end = std::min(end, begin + (i + 1) * task_bytes);
    reach = reached[i];
    if (reached[i] < task_end) break;
  }
  if (reach < end) reach = begin + (reach - begin) / granule * granule;
  return CountReach{reach, stopped};
}

}  // namespace scrivel
