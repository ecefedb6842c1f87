// SPDX-License-Identifier: MIT
// What comes to a running pager from outside its loop: lines from other threads, tasks posted to
// the loop, and the records its progress and timers are told in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace scrivel {

struct PagerHandle;

namespace detail {
// What copies of a feed share; the library's own.
struct FeedChannel;
}  // namespace detail

// Work for the loop: runs there, between two events, with the pager's handle. The screen is
// drawn again after it unless it calls `PagerHandle::nothing_changed()`.
using LoopTask = std::move_only_function<void(PagerHandle&)>;

// A timer or a watch of a descriptor, to cancel it by.
enum class TimerId : std::uint64_t {};
enum class WatchId : std::uint64_t {};

// How far the input has come, for a host that words the progress row itself.
struct Progress {
  std::uint64_t lines = 0;  // the content lines so far, all of them
  std::uint64_t bytes = 0;  // the bytes read from the descriptor and taken from the feed
  // The bytes the whole input holds, when that is known: a regular file's size, or what the
  // host told the feed.
  std::optional<std::uint64_t> expected_bytes;
};

// Lines for a pager from any thread, while it runs: the one object of the library that threads
// other than the loop's may use. Copies share one queue. Lines wait in that queue until the loop
// takes them between events; while a run holds the queue full (a few MB), an append from another
// thread waits until the loop has taken some, so a producer faster than the reader is held back.
// Once the reader has stopped the input (Control+C), the run is over or a new feed has taken its
// place (`PagerHandle::new_feed`), appends are dropped and return false. A default-made feed feeds
// nothing.
class Feed {
 public:
  Feed() noexcept = default;

  // One content line, taken whole: a line feed in it stays in the line.
  bool append(std::string_view line);
  // Text cut into lines by the line rule (scrivel/line_split.hpp); a last line without its line
  // feed waits for the next write or for `end`. Write from one thread at a time: the unfinished
  // line is the feed's, not the writer's.
  bool write(std::string_view text);
  // The input has ended: an unfinished line from `write` becomes the last line, and what comes
  // after is dropped.
  void end();
  // Whether the reader stopped the input, the run is over or a new feed took its place: the
  // producer may as well stop.
  bool stopped() const;
  // The size of the whole input, when the host knows it, so that the progress has a percent.
  void expect_bytes(std::uint64_t bytes);
  // Runs `task` on the loop between events, in the order posted; also before the run, at its
  // start. False once the run is over: the task is then destroyed here, not run.
  bool post(LoopTask task);

 private:
  friend class Pager;
  friend struct PagerHandle;
  explicit Feed(std::shared_ptr<detail::FeedChannel> channel) noexcept;

  std::shared_ptr<detail::FeedChannel> channel_;
};

}  // namespace scrivel
