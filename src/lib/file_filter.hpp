// SPDX-License-Identifier: MIT
// A filter over a paged file: the starts of the lines it shows, found by one pass over the file
// on several threads, and kept in file order at four bytes a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "parallel_tasks.hpp"
#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// The sizes the pass works in; the defaults suit large files, tests make them small.
struct FilterLayout {
  std::uint64_t chunk = 4ull << 20;              // each task of the pass
  std::size_t buffer = 256u << 10;               // each thread's reading buffer, to begin with
  std::uint64_t bytes_per_thread = 16ull << 20;  // the pass that pays for one more thread
  // The bytes of a line that are matched, as many as the view shows (kLongestShown): the rest of
  // a longer one is passed over, never held.
  std::size_t longest = 1u << 20;
};

// The lines of a file that match `pattern` (or, inverted, do not), as far as the pass has come:
// every line that starts before `decided_to` is known to be shown or not. A last line without a
// line feed may yet grow when the file does, so it is decided again on every pass: it is the
// `tail`, apart from the lines before it.
class FileFilter {
 public:
  FileFilter(Pattern pattern, bool invert) noexcept
      : pattern_(std::move(pattern)), invert_(invert) {}

  const Pattern& pattern() const noexcept { return pattern_; }
  bool inverted() const noexcept { return invert_; }

  // The lines shown so far, and the start of the `index`th of them.
  std::size_t count() const noexcept { return starts_.size() + (tail_ ? 1 : 0); }
  std::uint64_t operator[](std::size_t index) const noexcept {
    return index < starts_.size() ? starts_[index] : *tail_;
  }
  // The index of the first shown line that starts at `start` or after it (count() for none).
  std::size_t first_from(std::uint64_t start) const noexcept;

  // Whether every line of a file of `size` bytes is decided, or the pass was stopped: a stopped
  // filter shows the lines found before the stop, and no pass goes on from there.
  bool complete(std::uint64_t size) const noexcept { return stopped_ || done_at_ == size; }
  bool stopped() const noexcept { return stopped_; }
  // How far the pass has come through a file of `size` bytes, in percent.
  unsigned percent(std::uint64_t size) const noexcept;

  // Decides the lines of the file on `fd` (of `size` bytes) from where the last pass ended,
  // on several threads, each line matched as `form` makes it (its bytes without one); the lines
  // found are added in order as the pass goes. `told` is called on the calling thread whenever
  // `work.stop` is asked (every few lines), after the lines found so far are added.
  // `work.stop` ends the pass with an Interrupted error, the lines found before the stop kept,
  // and the filter stops there. `unterminated` is the start of the file's last line when no line
  // feed ends it.
  Status pass(int fd, std::uint64_t size, std::optional<std::uint64_t> unterminated,
              const SharedDisplayLine& form, WorkOptions work,
              const std::function<void()>& told = {}, const FilterLayout& layout = {});

  // Everything found forgotten, for a file cut short.
  void forget() noexcept;

  // Where the top is to go once the lines there are known: the first shown line from this byte
  // on, or the last page when there is none.
  std::optional<std::uint64_t> pending_top;

 private:
  Pattern pattern_;
  bool invert_ = false;
  detail::LineEnds starts_;  // grows in place, four bytes a line below 4 GiB
  std::optional<std::uint64_t> tail_;
  std::uint64_t decided_to_ = 0;
  std::optional<std::uint64_t> done_at_;  // the size the last whole pass ended at
  bool stopped_ = false;
};

}  // namespace scrivel
