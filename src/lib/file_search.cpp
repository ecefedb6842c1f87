// SPDX-License-Identifier: MIT
// The search over a file: a buffered line reader, one stretch of lines searched in order, and
// the chunks after the nearby stretch handed to threads, the match in the chunk nearest the
// start of the search winning.
#include "file_search.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "block_cache.hpp"

namespace scrivel {
namespace {

// A line can cost the matcher its whole match limit, so stopping is asked by lines, not time.
constexpr unsigned kLinesPerLook = 8;

std::string_view without_carriage_return(std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

struct Stretch {
  std::optional<std::uint64_t> match;
  bool gave_up = false;
};

// A line as it is matched: the form made of it, when there is one, in a scratch of its own.
struct Matched {
  const SharedDisplayLine& form;
  std::string scratch = {};
  std::string_view of(std::string_view line) { return form ? form(line, scratch) : line; }
};

// The first (or, backward, the last) matching line of those that start in [from, to).
template <class GiveUp>
Result<Stretch> search_stretch(LineReader& reader, const Pattern& pattern, Matched& matched,
                               std::uint64_t from, std::uint64_t to, bool backward,
                               GiveUp&& give_up) {
  if (auto sought = reader.seek(from); !sought) return fail(sought.error());
  Stretch found;
  for (unsigned lines = 1;; ++lines) {
    if (lines % kLinesPerLook == 0 && give_up()) return Stretch{found.match, true};
    const auto line = reader.next();
    if (!line) return fail(line.error());
    if (!*line || (*line)->start >= to) return found;
    if (pattern.matches(matched.of((*line)->text))) {
      found.match = (*line)->start;
      if (!backward) return found;
    }
  }
}

Error stopped() {
  return Error::of_kind(ErrorKind::Interrupted, "stopped");
}

}  // namespace

LineReader::LineReader(int fd, std::uint64_t size, std::size_t buffer_size, std::size_t longest)
    : fd_(fd),
      size_(size),
      buffer_(std::max<std::size_t>(std::min(buffer_size, longest), 16)),
      longest_(std::max<std::size_t>(longest, 1)) {}

Status LineReader::seek(std::uint64_t offset) {
  held_ = at_ = looked_ = 0;
  cut_ = false;
  buffer_start_ = offset == 0 ? 0 : std::min(offset - 1, size_);
  if (offset == 0) return {};
  // The line that holds the byte before `offset` is passed over: the next starts at or after it.
  const auto passed = next();
  if (!passed) return fail(passed.error());
  return {};
}

Result<const Pattern*> PatternPerThread::on(unsigned thread) {
  if (thread == 0) return &pattern_;
  std::optional<Pattern>& copy = copies_[thread];
  if (!copy) {
    auto compiled = Pattern::compile(pattern_.text(), pattern_.search_case());
    if (!compiled) return fail(compiled.error());
    copy = std::move(*compiled);
  }
  return &*copy;
}

Result<std::optional<ReadLine>> LineReader::next() {
  if (cut_) {
    if (auto passed = pass_rest_of_line(); !passed) return fail(passed.error());
  }
  if (buffer_start_ + at_ >= size_) return std::nullopt;
  for (;;) {
    const char* base = buffer_.data();
    if (const void* feed = std::memchr(base + looked_, '\n', held_ - looked_); feed != nullptr) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(feed) - base);
      const ReadLine line{buffer_start_ + at_, without_carriage_return({base + at_, end - at_})};
      at_ = looked_ = end + 1;
      return line;
    }
    looked_ = held_;
    if (buffer_start_ + held_ >= size_) {
      const ReadLine line{buffer_start_ + at_, without_carriage_return({base + at_, held_ - at_})};
      at_ = held_;
      return line;
    }
    if (held_ - at_ >= longest_) {
      const ReadLine line{buffer_start_ + at_, {base + at_, longest_}};
      at_ = looked_ = held_;
      cut_ = true;
      return line;
    }
    if (auto filled = fill(); !filled) return fail(filled.error());
  }
}

Status LineReader::pass_rest_of_line() {
  for (;;) {
    const char* base = buffer_.data();
    if (const void* feed = std::memchr(base + at_, '\n', held_ - at_); feed != nullptr) {
      at_ = looked_ = static_cast<std::size_t>(static_cast<const char*>(feed) - base) + 1;
      cut_ = false;
      return {};
    }
    at_ = looked_ = held_;
    if (buffer_start_ + held_ >= size_) {
      cut_ = false;
      return {};
    }
    if (auto filled = fill(); !filled) return filled;
  }
}

Status LineReader::fill() {
  // The line begun moves to the front; a buffer it fills grows to twice the size.
  if (at_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + at_, held_ - at_);
    buffer_start_ += at_;
    held_ -= at_;
    looked_ -= at_;
    at_ = 0;
  }
  if (held_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(buffer_.size() - held_, size_ - (buffer_start_ + held_)));
  const auto read = read_at(fd_, buffer_start_ + held_, {buffer_.data() + held_, want});
  if (!read) return fail(read.error());
  // A file shorter than it was ends where its bytes do.
  if (*read < want) size_ = buffer_start_ + held_ + *read;
  held_ += *read;
  return {};
}

Result<std::optional<std::uint64_t>> find_in_file(int fd, std::uint64_t size,
                                                  const Pattern& pattern, std::uint64_t begin,
                                                  std::uint64_t end, bool backward,
                                                  WorkOptions work, const SearchLayout& layout,
                                                  const SharedDisplayLine& form) {
  end = std::min(end, size);
  if (begin >= end) return std::nullopt;
  const auto caller_stops = [&work] {
    return work.stop != nullptr && *work.stop && (*work.stop)();
  };

  // The stretch nearest the start of the search first, on this thread alone: a match is most
  // often near, and threads would cost more than they save there.
  const std::uint64_t nearby = std::max<std::uint64_t>(layout.nearby, 1);
  const std::uint64_t near_from = backward ? std::max(begin, end - std::min(end, nearby)) : begin;
  const std::uint64_t near_to = backward ? end : std::min(end, begin + nearby);
  LineReader own_reader(fd, size, layout.buffer, layout.longest);
  Matched own_matched{form};
  const auto near =
      search_stretch(own_reader, pattern, own_matched, near_from, near_to, backward, caller_stops);
  if (!near) return fail(near.error());
  if (near->gave_up) return fail(stopped());
  if (near->match) return near->match;

  // The rest, in chunks numbered from the nearest; the lowest-numbered chunk with a match wins,
  // so a chunk after one that matched is not searched, or no longer.
  const std::uint64_t rest_from = backward ? begin : near_to;
  const std::uint64_t rest_to = backward ? near_from : end;
  if (rest_from >= rest_to) return std::nullopt;
  const std::uint64_t chunk = std::max<std::uint64_t>(layout.chunk, 1);
  const auto chunks = static_cast<std::size_t>((rest_to - rest_from + chunk - 1) / chunk);
  const unsigned threads = threads_for(rest_to - rest_from, work.threads, layout.bytes_per_thread);

  std::vector<std::optional<std::uint64_t>> matches(chunks);
  std::atomic<std::size_t> winner{chunks};
  std::vector<std::unique_ptr<LineReader>> readers(threads);
  PatternPerThread patterns(pattern, threads);
  std::vector<Matched> matched(threads, Matched{form});
  FirstFailure failures;

  const auto task = [&](std::size_t index, TaskStop& stop) {
    if (winner.load(std::memory_order_relaxed) < index) return;
    const std::uint64_t from =
        backward ? std::max(rest_from, rest_to - std::min(rest_to, (index + 1) * chunk))
                 : rest_from + index * chunk;
    const std::uint64_t to = backward ? rest_to - index * chunk : std::min(rest_to, from + chunk);
    const unsigned thread = stop.thread();
    if (!readers[thread])
      readers[thread] = std::make_unique<LineReader>(fd, size, layout.buffer, layout.longest);
    const auto own = patterns.on(thread);
    if (!own) return failures.record(own.error(), stop);
    const auto found =
        search_stretch(*readers[thread], **own, matched[thread], from, to, backward,
                       [&] { return stop() || winner.load(std::memory_order_relaxed) < index; });
    if (!found) return failures.record(found.error(), stop);
    if (!found->match || found->gave_up) return;
    matches[index] = found->match;
    std::size_t best = winner.load(std::memory_order_relaxed);
    while (index < best && !winner.compare_exchange_weak(best, index)) {
    }
  };
  const bool was_stopped = run_tasks(chunks, threads, work.stop, task);
  if (failures.failure()) return fail(*failures.failure());
  if (was_stopped) return fail(stopped());
  const std::size_t best = winner.load();
  if (best < chunks) return matches[best];
  return std::nullopt;
}

}  // namespace scrivel
