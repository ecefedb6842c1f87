// SPDX-License-Identifier: MIT
// Searching a file's lines for a pattern without holding them: the lines near the start read
// on the calling thread, the rest split into chunks searched on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "parallel_tasks.hpp"
#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// One line as a LineReader read it.
struct ReadLine {
  std::uint64_t start = 0;
  std::string_view text;  // by the line rule: no line feed, no carriage return before it
};

// The lines of a file one after another from any offset, read with pread into one buffer
// that grows to hold the longest line, or `longest` bytes of it: a longer line is handed out cut
// there, and the rest of it passed over unread into the buffer. Views are valid until the next
// call.
class LineReader {
 public:
  LineReader(int fd, std::uint64_t size, std::size_t buffer_size, std::size_t longest = SIZE_MAX);

  // Goes to the first line that starts at `offset` or after it.
  Status seek(std::uint64_t offset);
  // The next line, nothing past the last one.
  Result<std::optional<ReadLine>> next();

 private:
  Status fill();
  Status pass_rest_of_line();

  int fd_;
  std::uint64_t size_;  // as known; less if the file turns out shorter
  std::vector<char> buffer_;
  std::uint64_t buffer_start_ = 0;  // the file offset of buffer_[0]
  std::size_t held_ = 0;            // the bytes of buffer_ read
  std::size_t at_ = 0;              // where the next line starts in buffer_
  std::size_t looked_ = 0;          // from at_ to here there is no line feed
  std::size_t longest_;
  bool cut_ = false;  // the last line was cut: the rest of it is to be passed over
};

// The pattern each thread of a parallel pass matches with: the calling thread (0) the one it was
// given, every other thread a copy of its own, compiled on its first use there.
class PatternPerThread {
 public:
  PatternPerThread(const Pattern& pattern, unsigned threads)
      : pattern_(pattern), copies_(threads) {}
  Result<const Pattern*> on(unsigned thread);

 private:
  const Pattern& pattern_;
  std::vector<std::optional<Pattern>> copies_;
};

// The sizes the search works in; the defaults suit large files, tests make them small.
struct SearchLayout {
  std::uint64_t nearby = 1ull << 20;             // searched first, on the calling thread alone
  std::uint64_t chunk = 8ull << 20;              // each task of the search on several threads
  std::size_t buffer = 1u << 20;                 // each thread's reading buffer, to begin with
  std::uint64_t bytes_per_thread = 16ull << 20;  // the search that pays for one more thread
  // The bytes of a line that are matched, as many as the view shows (kLongestShown): the rest of
  // a longer one is passed over, never held.
  std::size_t longest = 1u << 20;
};

// The first line (forward) or the last one (backward) of the file on `fd`, of `size` bytes,
// that starts in [begin, end) and whose visible text `pattern` matches: its start, nothing when
// no line does. A thread other than the calling one matches with its own copy of the pattern.
// `work.stop` is asked every few lines and ends the search with an Interrupted error. With
// `form`, what is matched is the form it makes of each line.
Result<std::optional<std::uint64_t>> find_in_file(int fd, std::uint64_t size,
                                                  const Pattern& pattern, std::uint64_t begin,
                                                  std::uint64_t end, bool backward,
                                                  WorkOptions work = {},
                                                  const SearchLayout& layout = {},
                                                  const SharedDisplayLine& form = {});

}  // namespace scrivel
