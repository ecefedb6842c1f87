// SPDX-License-Identifier: MIT
// The queue behind a Feed: lines and tasks from any thread, taken by the loop in slices, with
// an eventfd that wakes the loop when something is there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scrivel/base/descriptor.hpp"
#include "scrivel/feed.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/pager.hpp"

namespace scrivel::detail {

// The queue a producer fills before it waits for the loop.
inline constexpr std::size_t kFeedQueueBytes = 4 << 20;
// The lines of one chunk, the most the loop takes at a time.
inline constexpr std::size_t kFeedChunkBytes = 64 << 10;

// Some queued lines: their bytes one after another and where each ends.
struct FeedChunk {
  std::string bytes;
  std::vector<std::size_t> ends;
  // Appends the lines to `lines`.
  void move_into(Lines& lines) const;
};

class FeedQueue {
 public:
  FeedQueue();

  // The producers' side.
  bool append(std::string_view line);
  bool write(std::string_view text);
  void end();
  bool stopped() const;
  void expect_bytes(std::uint64_t bytes);
  bool post(LoopTask task);

  // The loop's side. A run attaches the channel on its thread, so that appends from that thread
  // (in a callback) never wait for room only the loop can make.
  void attach();
  // The eventfd to watch, or -1 when it could not be made (the loop then looks every slice).
  int wake_descriptor() const { return wake_.get(); }
  // The front chunk of lines, if any; the bytes taken so far, and the size the host expects.
  std::optional<FeedChunk> take_chunk();
  std::deque<LoopTask> take_tasks();
  // Whether nothing is queued and the input has ended: the feed brings no more lines.
  bool finished() const;
  std::uint64_t bytes_taken() const;
  std::optional<std::uint64_t> expected() const;
  // Once everything queued was taken, the eventfd is emptied, so that the loop sleeps again.
  void settle_wake();
  // The reader stopped the input: what is queued is dropped, appends from now on too.
  void stop();
  // The run is over: nothing is taken any more, and blocked producers go on.
  void close();
  bool closed() const;

 private:
  // With the lock held.
  void wake();
  bool accepts() const { return !ended_ && !stopped_ && !closed_; }
  void add_line(std::string_view line);
  void wait_for_room(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<FeedChunk> chunks_;
  std::size_t queued_bytes_ = 0;
  std::string unfinished_;  // what `write` has of a line without its line feed
  std::deque<LoopTask> tasks_;
  std::uint64_t bytes_taken_ = 0;
  std::optional<std::uint64_t> expected_;
  bool ended_ = false;
  bool stopped_ = false;
  bool closed_ = false;
  bool woken_ = false;  // the eventfd holds a count the loop has not read
  std::optional<std::thread::id> loop_thread_;
  Descriptor wake_;
};

// The type the public header names holds the queue and declares no function of its own: the
// shared library exports none of the queue's, which the library alone calls.
struct FeedChannel {
  FeedQueue queue;
};

}  // namespace scrivel::detail
