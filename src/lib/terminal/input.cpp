// SPDX-License-Identifier: MIT
// The input reader: waits on the terminal and the SIGWINCH self-pipe, reads, decodes key bytes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "keys.hpp"
#include "terminal/state.hpp"
#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel::terminal {
namespace {

using Clock = std::chrono::steady_clock;

struct Reader {
  bool ready = false;
  int tty = -1;
  int wake = -1;  // the read end of the self-pipe
  KeyDecoder decoder;
  Clock::time_point held_since;  // the read after which the decoder holds a cut sequence
  // Decoded events, read from `next` on; emptied once all are read.
  std::vector<TerminalEvent> queue;
  std::size_t next = 0;
  bool resize_pending = false;
};

// Process-wide, like the terminal it reads and the SIGWINCH handler that wakes it.
Reader& reader() {
  static Reader r;
  return r;
}

std::atomic<int> wake_write_end{-1};

void on_window_change(int) {
  wake_input_reader();
}

Status set_up(Reader& r) {
  if (r.ready) return {};
  const auto failed = [] { return fail(Error::other("Failed to initialize input reader")); };
  const auto tty = controlling_terminal();
  if (!tty) return failed();
  int pipe_ends[2];
  if (system_calls().pipe(pipe_ends, O_NONBLOCK | O_CLOEXEC) != 0) return failed();
  wake_write_end.store(pipe_ends[1]);
  struct sigaction action {};
  action.sa_handler = on_window_change;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  if (::sigaction(SIGWINCH, &action, nullptr) != 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    wake_write_end.store(-1);
    return failed();
  }
  r.tty = *tty;
  r.wake = pipe_ends[0];
  r.ready = true;
  return {};
}

bool has_event(const Reader& r) {
  return r.next < r.queue.size() || r.resize_pending;
}

// However many signals wrote to the pipe, they make one pending resize.
void drain_wake_pipe(Reader& r) {
  char bytes[64];
  while (::read(r.wake, bytes, sizeof bytes) > 0) {
  }
  r.resize_pending = true;
}

Status read_terminal(Reader& r) {
  char bytes[1024];
  const ssize_t n = ::read(r.tty, bytes, sizeof bytes);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return {};
    return fail_errno();
  }
  if (n == 0) return fail(Error::of_kind(ErrorKind::UnexpectedEof, "terminal input closed"));
  r.decoder.decode(std::string_view(bytes, static_cast<std::size_t>(n)), r.queue);
  if (r.decoder.has_pending()) r.held_since = Clock::now();
  return {};
}

// How long the held tail of a cut sequence may still wait for the rest; 0 once it has waited its
// full time. Only meaningful while the decoder holds something.
std::chrono::milliseconds escape_wait_left(const Reader& r) {
  const auto left = r.held_since + kEscapeWait - Clock::now();
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

// What is held has waited long enough: it is decoded as it stands (a lone ESC becomes Esc).
void settle_held(Reader& r) {
  r.decoder.flush(r.queue);
}

// A stop and continue, served between two events, comes out as a resize.
Status serve_job_control(Reader& r) {
  const auto taken_again = serve_stop_and_continue();
  if (!taken_again) return fail(taken_again.error());
  // A SIGWINCH that came while stopped is part of the same resize.
  if (*taken_again) drain_wake_pipe(r);
  return {};
}

}  // namespace

void wake_input_reader() noexcept {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; one is all the reader needs.
  if (const int fd = wake_write_end.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved_errno;
}

void prepare_input() {
  (void)set_up(reader());
}

Result<bool> wait_for_input(std::chrono::milliseconds timeout) {
  Reader& r = reader();
  if (auto s = set_up(r); !s) return fail(s.error());
  if (auto s = serve_job_control(r); !s) return fail(s.error());
  if (has_event(r)) return true;
  if (r.decoder.has_pending()) {
    const auto left = escape_wait_left(r);
    if (left.count() == 0) {
      settle_held(r);
      if (has_event(r)) return true;
    } else {
      timeout = std::min(timeout, left);
    }
  }
  pollfd fds[2] = {{r.tty, POLLIN, 0}, {r.wake, POLLIN, 0}};
  const int n = ::poll(fds, 2, static_cast<int>(timeout.count()));
  if (n < 0) {
    if (errno == EINTR) return false;
    return fail_errno();
  }
  if (n == 0) {
    if (r.decoder.has_pending() && escape_wait_left(r).count() == 0) settle_held(r);
    return has_event(r);
  }
  if (fds[1].revents & POLLIN) {
    drain_wake_pipe(r);
    if (auto s = serve_job_control(r); !s) return fail(s.error());
  }
  if (fds[0].revents & POLLNVAL) return fail(Error::from_errno(EBADF));
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    if (auto s = read_terminal(r); !s) return fail(s.error());
  }
  return has_event(r);
}

Result<TerminalEvent> read_event() {
  Reader& r = reader();
  if (r.next < r.queue.size()) {
    TerminalEvent event = r.queue[r.next++];
    if (r.next == r.queue.size()) {
      r.queue.clear();
      r.next = 0;
    }
    return event;
  }
  if (!r.resize_pending) return fail(Error::other("no terminal event is ready"));
  r.resize_pending = false;
  const auto now = size();
  if (!now) return fail(now.error());
  return Resize{now->columns, now->rows};
}

}  // namespace scrivel::terminal
