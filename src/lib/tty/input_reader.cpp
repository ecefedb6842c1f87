// SPDX-License-Identifier: MIT
// The input reader: waits on the terminal and the self-pipe, reads, decodes key bytes.
#include "tty/input_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tty/signals.hpp"
#include "tty/size.hpp"

namespace scrivel::tty {

Status InputReader::open(int tty) {
  close();
  int pipe_ends[2];
  if (calls_.pipe(pipe_ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    return fail(Error::other("Failed to initialize input reader"));
  }
  tty_ = tty;
  wake_ = pipe_ends[0];
  wake_write_ = pipe_ends[1];
  set_input_wait(wake_write_, &output_);
  return {};
}

void InputReader::close() noexcept {
  if (wake_ < 0) return;
  // No handler writes to the pipe once it is gone.
  set_input_wait(-1, nullptr);
  ::close(wake_);
  ::close(wake_write_);
  wake_ = wake_write_ = tty_ = -1;
  decoder_ = KeyDecoder();
  queue_.clear();
  next_ = 0;
  resize_pending_ = false;
}

bool InputReader::has_event() const {
  return next_ < queue_.size() || resize_pending_;
}

// However many signals wrote to the pipe, they make one pending resize.
void InputReader::drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_, bytes, sizeof bytes) > 0) {
  }
  resize_pending_ = true;
}

Status InputReader::read_terminal() {
  char bytes[1024];
  const ssize_t n = ::read(tty_, bytes, sizeof bytes);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return {};
    return fail_errno();
  }
  if (n == 0) return fail(Error::of_kind(ErrorKind::UnexpectedEof, "terminal input closed"));
  decoder_.decode(std::string_view(bytes, static_cast<std::size_t>(n)), queue_);
  if (decoder_.has_pending()) held_since_ = Clock::now();
  return {};
}

// How long the held tail of a cut sequence may still wait for the rest; 0 once it has waited its
// full time. Only meaningful while the decoder holds something.
std::chrono::milliseconds InputReader::escape_wait_left() const {
  const auto left = held_since_ + kEscapeWait - Clock::now();
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

// A stop and continue, served between two events, comes out as a resize.
Status InputReader::serve_job_control() {
  const auto taken_again = serve_stop_and_continue(tty_, output_);
  if (!taken_again) return fail(taken_again.error());
  // A SIGWINCH that came while stopped is part of the same resize.
  if (*taken_again) drain_wake_pipe();
  return {};
}

Result<bool> InputReader::wait(std::chrono::milliseconds timeout, std::span<pollfd> others) {
  if (wake_ < 0) return fail(Error::other("Failed to initialize input reader"));
  for (pollfd& other : others) other.revents = 0;
  if (auto s = serve_job_control(); !s) return fail(s.error());
  if (has_event()) return true;
  if (decoder_.has_pending()) {
    const auto left = escape_wait_left();
    if (left.count() == 0) {
      // What is held has waited long enough: it is decoded as it stands (a lone ESC is Esc).
      decoder_.flush(queue_);
      if (has_event()) return true;
    } else {
      timeout = std::min(timeout, left);
    }
  }
  polled_.assign({{tty_, POLLIN, 0}, {wake_, POLLIN, 0}});
  polled_.insert(polled_.end(), others.begin(), others.end());
  const int n = ::poll(polled_.data(), polled_.size(), static_cast<int>(timeout.count()));
  if (n < 0) {
    if (errno == EINTR) return false;
    return fail_errno();
  }
  for (std::size_t i = 0; i < others.size(); ++i) others[i].revents = polled_[2 + i].revents;
  if (n == 0) {
    if (decoder_.has_pending() && escape_wait_left().count() == 0) decoder_.flush(queue_);
    return has_event();
  }
  if (polled_[1].revents & POLLIN) {
    drain_wake_pipe();
    if (auto s = serve_job_control(); !s) return fail(s.error());
  }
  if (polled_[0].revents & POLLNVAL) return fail(Error::from_errno(EBADF));
  if (polled_[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    if (auto s = read_terminal(); !s) return fail(s.error());
  }
  return has_event();
}

Result<TerminalEvent> InputReader::read_event() {
  if (next_ < queue_.size()) {
    TerminalEvent event = queue_[next_++];
    if (next_ == queue_.size()) {
      queue_.clear();
      next_ = 0;
    }
    return event;
  }
  if (!resize_pending_) return fail(Error::other("no terminal event is ready"));
  resize_pending_ = false;
  const auto now = size(calls_);
  if (!now) return fail(now.error());
  return Resize{now->columns, now->rows};
}

}  // namespace scrivel::tty
