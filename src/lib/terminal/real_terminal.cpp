// SPDX-License-Identifier: MIT
// The record of the process's own terminal: what one record holds while `run` has it open (the
// controlling terminal, the signal policy, the input reader), over the terminal layer's functions.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "scrivel/base/controlling_terminal.hpp"
#include "scrivel/terminal.hpp"
#include "terminal/input.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminal.hpp"

namespace scrivel {
namespace {

struct RealTerminal {
  std::optional<ControllingTerminal> tty;
  terminal::SignalPolicy signals;
  terminal::InputReader input;
};

// Before a byte is written or a mode changed: the pager draws on standard output and reads keys
// from the controlling terminal, so both must be there; and a job started in the background waits
// (stopped) for the foreground. The reader is ready before the host's first refresh, so that a
// resize during it is not lost.
Status open(RealTerminal& t) {
  if (::isatty(STDOUT_FILENO) != 1) return fail(Error::other("standard output is not a terminal"));
  auto tty = ControllingTerminal::open();
  if (!tty) {
    if (tty.error() == Error::from_errno(ENXIO)) {
      return fail(Error::other("no controlling terminal to read keys from"));
    }
    return fail(tty.error());
  }
  t.signals.install();
  if (auto opened = t.input.open(tty->fd()); !opened) {
    t.signals.uninstall();
    return opened;
  }
  t.tty.emplace(std::move(*tty));
  terminal::wait_for_foreground(t.tty->fd());
  return {};
}

// The reverse of `open`. What the terminal could not be given back stays so: a run that failed
// to give it back has reported that, and the descriptor raw mode was on is closing.
void close(RealTerminal& t) noexcept {
  t.input.close();
  t.signals.uninstall();
  if (t.tty) terminal::forget_pager_state();
  t.tty.reset();
}

Status not_open() {
  return fail(Error::other("the terminal is not open"));
}

}  // namespace

Terminal real_terminal() {
  const auto t = std::make_shared<RealTerminal>();
  return Terminal{
      .write = terminal::put,
      .flush = terminal::flush,
      .size = terminal::size,
      .enter_screen = terminal::enter_pager_screen,
      .leave_screen = terminal::leave_pager_screen,
      .raw_mode_on = [t] { return t->tty ? terminal::raw_mode_on(t->tty->fd()) : not_open(); },
      .raw_mode_off = terminal::raw_mode_off,
      .wait_for_input = [t](std::chrono::milliseconds timeout) { return t->input.wait(timeout); },
      .read_event = [t] { return t->input.read_event(); },
      // The pager's own handler serves the signal between two events, as it serves one that the
      // terminal's suspend character would send outside raw mode.
      .suspend = []() -> Status {
        if (::raise(SIGTSTP) != 0) return fail_errno();
        return {};
      },
      .open = [t] { return open(*t); },
      .close = [t] { close(*t); },
  };
}

Status suspend_now() {
  return terminal::serve_stop_now();
}

}  // namespace scrivel
