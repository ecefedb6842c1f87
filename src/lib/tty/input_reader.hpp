// SPDX-License-Identifier: MIT
// The input reader of one real terminal record: waits on the terminal and on the self-pipe the
// signal handlers write to, reads, and decodes key bytes into events.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "keys.hpp"
#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "tty/output.hpp"
#include "tty/system_calls.hpp"

namespace scrivel::tty {

// How long a read that ends inside a sequence waits for the rest: a lone ESC is the Esc key only
// when no byte follows within this time. Over a slow link an arrow key's ESC and its "[B" can
// come in two reads, and without the wait the first would quit the pager.
inline constexpr std::chrono::milliseconds kEscapeWait{50};

class InputReader {
 public:
  // Makes its pipe and asks the size through `calls`; gives the screen back and takes it again
  // through `output` when it serves a stop. Both outlive the reader.
  InputReader(const SystemCalls& calls, Output& output) noexcept : calls_(calls), output_(output) {}
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader() { close(); }

  // Reads keys from `tty` (not its own) and makes the self-pipe that the handlers wake it
  // through. Fails with "Failed to initialize input reader" when the pipe cannot be made.
  Status open(int tty);
  // Closes the self-pipe; what is queued is dropped.
  void close() noexcept;

  // True when an event is ready within `timeout`, false when none came or the wait was
  // interrupted. A stop and continue noted meanwhile is served here and comes out as a resize.
  // The wait also ends when one of `others` is readable; their `revents` say which.
  Result<bool> wait(std::chrono::milliseconds timeout, std::span<pollfd> others = {});
  // The next event, once `wait` said one is ready; it never waits itself. A resize carries the
  // size queried at this moment, one event for however many SIGWINCH came since the last one.
  Result<TerminalEvent> read_event();

 private:
  using Clock = std::chrono::steady_clock;

  bool has_event() const;
  void drain_wake_pipe();
  Status read_terminal();
  std::chrono::milliseconds escape_wait_left() const;
  Status serve_job_control();

  const SystemCalls& calls_;
  Output& output_;
  int tty_ = -1;
  int wake_ = -1;        // the read end of the self-pipe
  int wake_write_ = -1;  // its write end, for the handlers
  KeyDecoder decoder_;
  Clock::time_point held_since_;  // the read after which the decoder holds a cut sequence
  // Decoded events, read from `next_` on; emptied once all are read.
  std::vector<TerminalEvent> queue_;
  std::size_t next_ = 0;
  std::vector<pollfd> polled_;  // the terminal, the self-pipe and the others, for one poll
  bool resize_pending_ = false;
};

}  // namespace scrivel::tty
