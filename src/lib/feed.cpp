// SPDX-License-Identifier: MIT
// The feed's queue: producers append under its lock and wait while it is full; the loop takes a
// chunk at a time and is woken through an eventfd.
#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

#include "feed_channel.hpp"
#include "line_assembly.hpp"

namespace scrivel {
namespace detail {

// Each end is an offset into `bytes` and the next line's beginning. The lines "ab", "" and "c" are
// the bytes "abc" with ends 2, 2 and 3.
void FeedChunk::move_into(Lines& lines) const {
  std::size_t begin = 0;
  for (const std::size_t end : ends) {
    lines.append(std::string_view(bytes).substr(begin, end - begin));
    begin = end;
  }
}

FeedQueue::FeedQueue() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void FeedQueue::wake() {
  // One count in the eventfd is enough until settle_wake reads it. After a failed write woken_
  // stays false, so the next wake tries again.
  if (woken_ || !wake_) return;
  const std::uint64_t one = 1;
  woken_ = ::write(wake_.get(), &one, sizeof one) == sizeof one;
}

// Only while a run takes from the queue, and never on the run's own thread, which is the one
// that would have to make the room.
void FeedQueue::wait_for_room(std::unique_lock<std::mutex>& lock) {
  if (!loop_thread_ || *loop_thread_ == std::this_thread::get_id()) return;
  // The wait gives up the lock, so the callers test accepts() again afterwards. Room is tested
  // before a line is added, not against its length: one long line may take the queue past its
  // bound.
  room_.wait(lock, [this] { return queued_bytes_ < kFeedQueueBytes || !accepts(); });
}

void FeedQueue::add_line(std::string_view line) {
  // A chunk is closed to new lines once it has reached its size, so its last line may take it
  // beyond.
  if (chunks_.empty() || chunks_.back().bytes.size() >= kFeedChunkBytes) chunks_.emplace_back();
  FeedChunk& chunk = chunks_.back();
  chunk.bytes.append(line);
  chunk.ends.push_back(chunk.bytes.size());
  // The end offset is counted too, so that empty lines also fill the queue. take_chunk must
  // subtract by the same sum.
  queued_bytes_ += line.size() + sizeof(std::size_t);
}

bool FeedQueue::append(std::string_view line) {
  std::unique_lock lock(mutex_);
  wait_for_room(lock);
  if (!accepts()) return false;
  add_line(line);
  wake();
  return true;
}

bool FeedQueue::write(std::string_view text) {
  std::unique_lock lock(mutex_);
  // A large text goes in pieces, each after room for it was made.
  while (!text.empty()) {
    wait_for_room(lock);
    if (!accepts()) return false;
    const std::string_view piece = text.substr(0, kFeedChunkBytes);
    text.remove_prefix(piece.size());
    take_lines(piece, unfinished_, [this](std::string_view line) { add_line(line); });
    wake();
  }
  return accepts();
}

void FeedQueue::end() {
  const std::lock_guard lock(mutex_);
  if (!accepts()) return;
  // What `write` left without a line feed becomes the last line. A second call returns above.
  finish_lines(unfinished_, [this](std::string_view line) { add_line(line); });
  ended_ = true;
  wake();
}

bool FeedQueue::stopped() const {
  const std::lock_guard lock(mutex_);
  return stopped_ || closed_;
}

void FeedQueue::expect_bytes(std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  expected_ = bytes;
}

bool FeedQueue::post(LoopTask task) {
  {
    const std::lock_guard lock(mutex_);
    // Only closing refuses a task: one is still taken after the input has ended or was stopped.
    if (!closed_) {
      tasks_.push_back(std::move(task));
      wake();
      return true;
    }
  }
  // Destroyed outside the lock: its destructor may post again.
  task = nullptr;
  return false;
}

void FeedQueue::attach() {
  const std::lock_guard lock(mutex_);
  loop_thread_ = std::this_thread::get_id();
}

std::optional<FeedChunk> FeedQueue::take_chunk() {
  std::optional<FeedChunk> taken;
  {
    const std::lock_guard lock(mutex_);
    if (chunks_.empty() || stopped_ || closed_) return std::nullopt;
    taken = std::move(chunks_.front());
    chunks_.pop_front();
    queued_bytes_ -= taken->bytes.size() + taken->ends.size() * sizeof(std::size_t);
    // Each line's bytes and the line feed that ended it.
    bytes_taken_ += taken->bytes.size() + taken->ends.size();
  }
  // One chunk may make room for several waiting producers. They are told after the lock is
  // released, so that they can take it at once.
  room_.notify_all();
  return taken;
}

std::deque<LoopTask> FeedQueue::take_tasks() {
  const std::lock_guard lock(mutex_);
  // The whole list is handed over, so the caller holds no lock while it deals with the tasks, and
  // one that posts lands in the new list.
  return std::exchange(tasks_, {});
}

bool FeedQueue::finished() const {
  const std::lock_guard lock(mutex_);
  return stopped_ || closed_ || (ended_ && chunks_.empty());
}

std::uint64_t FeedQueue::bytes_taken() const {
  const std::lock_guard lock(mutex_);
  return bytes_taken_;
}

std::optional<std::uint64_t> FeedQueue::expected() const {
  const std::lock_guard lock(mutex_);
  return expected_;
}

void FeedQueue::settle_wake() {
  const std::lock_guard lock(mutex_);
  // While something is queued the count stays, and the loop is woken again. Test, read and flag
  // share the lock with wake(), so no wake falls between them and is lost.
  if (!woken_ || !chunks_.empty() || !tasks_.empty()) return;
  std::uint64_t count = 0;
  (void)!::read(wake_.get(), &count, sizeof count);
  woken_ = false;
}

void FeedQueue::stop() {
  // Declared outside the locked block, so that the chunks are freed after the lock is released.
  std::deque<FeedChunk> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped = std::exchange(chunks_, {});
    queued_bytes_ = 0;
    unfinished_.clear();
  }
  room_.notify_all();
}

void FeedQueue::close() {
  std::deque<FeedChunk> dropped;
  // These too are destroyed after the lock is released: a task's destructor may post, which takes
  // the same mutex.
  std::deque<LoopTask> tasks;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    loop_thread_.reset();
    dropped = std::exchange(chunks_, {});
    tasks = std::exchange(tasks_, {});
    queued_bytes_ = 0;
  }
  room_.notify_all();
}

bool FeedQueue::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace detail

Feed::Feed(std::shared_ptr<detail::FeedChannel> channel) noexcept : channel_(std::move(channel)) {}

bool Feed::append(std::string_view line) {
  return channel_ && channel_->queue.append(line);
}

bool Feed::write(std::string_view text) {
  return channel_ && channel_->queue.write(text);
}

void Feed::end() {
  if (channel_) channel_->queue.end();
}

bool Feed::stopped() const {
  // A feed without a channel counts as stopped, so a producer that checks this gives up.
  return !channel_ || channel_->queue.stopped();
}

void Feed::expect_bytes(std::uint64_t bytes) {
  if (channel_) channel_->queue.expect_bytes(bytes);
}

bool Feed::post(LoopTask task) {
  return channel_ && channel_->queue.post(std::move(task));
}

}  // namespace scrivel
