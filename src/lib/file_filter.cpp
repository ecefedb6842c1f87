// SPDX-License-Identifier: MIT
// The filter's pass: the file after the lines decided split into chunks that threads match, each
// chunk's shown lines added in file order once every chunk before it is done.
#include "file_filter.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file_search.hpp"

namespace scrivel {
namespace {

// A line can cost the matcher its whole match limit, so stopping is asked by lines, not time.
constexpr unsigned kLinesPerLook = 8;

// What one chunk found, handed from its thread to the calling one by `done`: the lines it shows
// of those that start before `decided_to`, which is the chunk's end unless the pass stopped in it.
struct ChunkFound {
  std::vector<std::uint32_t> starts;  // from the chunk's beginning, which is less than 4 GiB back
  bool tail = false;
  std::uint64_t decided_to = 0;
  std::atomic<bool> done{false};
};

}  // namespace

std::size_t FileFilter::first_from(std::uint64_t start) const noexcept {
  std::size_t low = 0;
  std::size_t high = count();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if ((*this)[middle] < start) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

unsigned FileFilter::percent(std::uint64_t size) const noexcept {
  if (size == 0 || done_at_ == size) return 100;
  return static_cast<unsigned>(static_cast<long double>(std::min(decided_to_, size)) * 100 /
                               static_cast<long double>(size));
}

void FileFilter::forget() noexcept {
  starts_.clear();
  tail_.reset();
  decided_to_ = 0;
  done_at_.reset();
  stopped_ = false;
}

Status FileFilter::pass(int fd, std::uint64_t size, std::optional<std::uint64_t> unterminated,
                        const SharedDisplayLine& form, WorkOptions work,
                        const std::function<void()>& told, const FilterLayout& layout) {
  if (complete(size)) return {};
  // The tail of the last pass is decided again, with what the file has after it now.
  tail_.reset();
  const std::uint64_t from = decided_to_;
  // The first chunks grow from a sixteenth of a chunk to a whole one, so that the first page's
  // lines are found soon, whichever threads take them.
  const std::uint64_t chunk = std::clamp<std::uint64_t>(layout.chunk, 1, UINT32_MAX);
  const std::uint64_t first = std::max<std::uint64_t>(chunk / 16, 1);
  const auto chunk_begin = [&](std::size_t index) {
    const std::uint64_t offset =
        index <= 4 ? first * ((1ull << index) - 1) : first * 15 + (index - 4) * chunk;
    return std::min(size, from + offset);
  };
  std::size_t chunks = 0;
  while (chunk_begin(chunks) < size) ++chunks;
  const unsigned threads =
      threads_for(size - std::min(from, size), work.threads, layout.bytes_per_thread);

  const auto found = std::make_unique<ChunkFound[]>(chunks);
  std::vector<std::unique_ptr<LineReader>> readers(threads);
  PatternPerThread patterns(pattern_, threads);
  std::vector<std::string> scratches(threads);
  FirstFailure failures;

  // The chunks done, in order, into the filter: on the calling thread alone. A chunk the pass
  // stopped in is the last taken, as the lines after its stop are not decided.
  std::size_t taken = 0;
  // How far the other threads may run ahead of the chunks taken, so that the lines of chunks
  // done but not yet taken stay few.
  std::atomic<std::size_t> taken_so_far{0};
  const std::size_t ahead = 2 * static_cast<std::size_t>(threads) + 2;
  bool cut = false;
  bool tail_matched = false;
  const auto take_done = [&] {
    while (!cut && taken < chunks && found[taken].done.load(std::memory_order_acquire)) {
      ChunkFound& done = found[taken];
      const std::uint64_t begin = chunk_begin(taken);
      for (const std::uint32_t start : done.starts) starts_.push_back(begin + start);
      done.starts = std::vector<std::uint32_t>();
      tail_matched = tail_matched || done.tail;
      decided_to_ = std::max(decided_to_, done.decided_to);
      cut = done.decided_to < chunk_begin(taken + 1);
      ++taken;
      taken_so_far.store(taken, std::memory_order_relaxed);
    }
  };

  const auto task = [&](std::size_t index, TaskStop& stop) {
    // The chunk `taken` is always under way on some thread, so a wait here always ends.
    while (!stop.on_calling_thread() &&
           index > taken_so_far.load(std::memory_order_relaxed) + ahead) {
      if (stop()) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::uint64_t begin = chunk_begin(index);
    const std::uint64_t end = chunk_begin(index + 1);
    const unsigned thread = stop.thread();
    if (!readers[thread])
      readers[thread] = std::make_unique<LineReader>(fd, size, layout.buffer, layout.longest);
    const auto own = patterns.on(thread);
    if (!own) return failures.record(own.error(), stop);
    LineReader& reader = *readers[thread];
    if (auto sought = reader.seek(begin); !sought) return failures.record(sought.error(), stop);
    ChunkFound& out = found[index];
    out.decided_to = begin;
    // The calling thread on the first chunk not yet taken adds its lines to the filter at once,
    // so that the first page shows before the chunk is done.
    const bool at_once = stop.on_calling_thread() && index == taken;
    std::string& scratch = scratches[thread];
    for (unsigned lines = 1;; ++lines) {
      if (lines % kLinesPerLook == 0 && stop()) break;
      const auto line = reader.next();
      if (!line) return failures.record(line.error(), stop);
      if (!*line || (*line)->start >= end) {
        out.decided_to = end;
        break;
      }
      out.decided_to = (*line)->start + 1;
      const std::string_view text = form ? form((*line)->text, scratch) : (*line)->text;
      if ((*own)->matches(text) == invert_) continue;
      if ((*line)->start == unterminated) {
        out.tail = true;
      } else if (at_once) {
        starts_.push_back((*line)->start);
        decided_to_ = (*line)->start + 1;
      } else {
        out.starts.push_back(static_cast<std::uint32_t>((*line)->start - begin));
      }
    }
    out.done.store(true, std::memory_order_release);
  };

  // The calling thread takes in what is done whenever it asks whether to stop.
  WorkStop asked = [&] {
    take_done();
    if (told) told();
    return work.stop != nullptr && *work.stop && (*work.stop)();
  };
  const bool was_stopped = run_tasks(chunks, threads, &asked, task);
  take_done();
  if (failures.failure()) return fail(*failures.failure());
  if (was_stopped || cut || taken < chunks) {
    stopped_ = true;
    return fail(Error::of_kind(ErrorKind::Interrupted, "stopped"));
  }
  if (unterminated && *unterminated >= from) {
    decided_to_ = *unterminated;
    if (tail_matched) tail_ = *unterminated;
  } else {
    decided_to_ = size;
  }
  done_at_ = size;
  return {};
}

}  // namespace scrivel
