// SPDX-License-Identifier: MIT
// The terminal a pager draws on and reads from, as one record of operations. The pager holds
// one (the process's own terminal unless it is given another), so a test or a second back-end
// swaps the record, not the pager's code.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"

namespace scrivel {

struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
};

// What the pager's screen is made of besides the hidden cursor and no autowrap.
struct ScreenModes {
  bool alternate_screen = true;  // DECSET 1049; else the pager draws on the main screen
  bool mouse_reporting = false;  // DECSET 1000 and 1006: presses, releases and the wheel
};

struct Terminal {
  // Bytes go into an output buffer and reach the terminal at the next flush. Putting them in
  // cannot fail; a flush hands over everything held and empties the buffer, also when it fails.
  std::move_only_function<void(std::string_view bytes)> write;
  std::move_only_function<Status()> flush;
  // The window size now, asked afresh on every call.
  std::move_only_function<Result<TerminalSize>()> size;
  // The pager's screen (alternate screen, hidden cursor, no autowrap) and back, each flushed.
  std::move_only_function<Status()> enter_screen;
  std::move_only_function<Status()> leave_screen;
  // Raw mode as cfmakeraw makes it. On while on does nothing; off while off does nothing.
  std::move_only_function<Status()> raw_mode_on;
  std::move_only_function<Status()> raw_mode_off;
  // True when an event is ready within the time given, false when none came.
  std::move_only_function<Result<bool>(std::chrono::milliseconds timeout)> wait_for_input;
  // The next event, once a wait has said one is ready.
  std::move_only_function<Result<TerminalEvent>()> read_event;
  // Stops the process as SIGTSTP does (terminal given back, taken again on the continue, which
  // comes as a resize). A record without it cannot suspend, and the key does nothing; a record
  // built with designated initializers may leave it out.
  std::move_only_function<Status()> suspend = nullptr;
  // Called by `run` before it writes a byte or changes a mode: takes what the operations above
  // need (descriptors, signal handlers) and fails when the terminal cannot be had. Empty: there
  // is nothing to take.
  std::move_only_function<Status()> open = nullptr;
  // Called by `run` on every way out, once the terminal is given back: lets all of that go.
  std::move_only_function<void()> close = nullptr;
  // The pager's screen with `modes`, flushed; `leave_screen` gives back what it took. A record
  // without it has `enter_screen` called instead, whatever the modes.
  std::move_only_function<Status(ScreenModes modes)> enter_screen_with = nullptr;
  // As `wait_for_input`, while also waiting for `others` to be readable; their `revents` say
  // which are. A record without it has them looked at between waits of a few milliseconds.
  std::move_only_function<Result<bool>(std::chrono::milliseconds timeout, std::span<pollfd> others)>
      wait_for_any = nullptr;
};

// The process's own terminal: output on standard output, raw mode and input on the controlling
// terminal (standard input when it is one, otherwise "/dev/tty"). Its `open` fails when standard
// output is not a terminal or there is no controlling terminal, and stops a job in the background
// until it is in the foreground; while open, it catches the signals that must give the terminal
// back, and SIGWINCH, SIGTSTP and SIGCONT. Each record holds an output buffer of its own.
Terminal real_terminal();

// For a host whose callback waits a long time on something of its own and takes SIGTSTP itself
// meanwhile (blocked, and read from a signalfd in the same poll): serves that stop at once as
// the pager serves one between two keys. It gives the process's terminal back, stops the
// process, and once it is continued in the foreground takes the terminal again; after the
// callback the pager lays the page out anew, as after a resize. Outside `run` it only stops.
Status suspend_now();

// Gives the process's terminal back at once if a pager has it, as the pager does on its way out
// (raw mode off, cursor shown, the main screen, autowrap on), written past the output buffer;
// otherwise does nothing. Async-signal-safe. It is for a host's own fatal stop or signal
// handler, just before the process ends: the running pager is not told.
void give_terminal_back() noexcept;

}  // namespace scrivel
