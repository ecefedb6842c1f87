// SPDX-License-Identifier: MIT
// The pager's signal policy: every disposition it changes while it holds the terminal, installed
// in one place and undone in reverse; the handlers; and the stops they ask for.
#pragma once

#include <functional>
#include <vector>

#include "scrivel/error.hpp"
#include "tty/output.hpp"

namespace scrivel::tty {

// While installed: SIGWINCH wakes the input wait; SIGTSTP and SIGCONT are noted for the input
// wait to serve; SIGTERM, SIGINT, SIGHUP and SIGABRT give the terminal back before they end the
// process; so do std::terminate and std::exit. A signal the host ignores stays ignored (SIGABRT
// aside, which ends the process all the same).
class SignalPolicy {
 public:
  SignalPolicy() = default;
  SignalPolicy(const SignalPolicy&) = delete;
  SignalPolicy& operator=(const SignalPolicy&) = delete;
  ~SignalPolicy() { uninstall(); }

  // Each change pushes the step that undoes it at the moment it is made.
  void install();
  // Undoes every change, the last first; does nothing when none is installed.
  void uninstall() noexcept;

 private:
  std::vector<std::move_only_function<void()>> undo_;
};

// Where the handlers write a byte to wake the input wait (the write end of its self-pipe, or -1),
// and the output of the record whose wait it is (or none), through which a stop that the host
// serves itself, with no record at hand, gives the screen back and takes it again.
void set_input_wait(int wake_write_end, Output* output) noexcept;

// After SIGTSTP: gives the terminal back, stops the process, and once it is continued in the
// foreground of `tty` takes the terminal again. After SIGCONT alone: takes it again. True when
// the terminal was taken again, which the pager treats as a resize; false when neither came.
Result<bool> serve_stop_and_continue(int tty, Output& output);

// A SIGTSTP that the host took itself, served at once: see `scrivel::suspend_now`.
Status serve_stop_now();

// Until the process is in the foreground of `tty`, stops as a write with TOSTOP would, so that
// a job in the background does not draw over the shell. Returns at once when a stop does not
// happen (the kernel drops it for an orphaned process group).
void wait_for_foreground(int tty);

}  // namespace scrivel::tty
