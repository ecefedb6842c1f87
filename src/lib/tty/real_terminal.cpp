// SPDX-License-Identifier: MIT
// The record of the process's own terminal: what one record holds (its system calls and its
// output buffer, and while `run` has it open the controlling terminal, the signal policy and the
// input reader), over the functions of the pieces in this folder.
#include "tty/real_terminal.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "scrivel/base/controlling_terminal.hpp"
#include "tty/input_reader.hpp"
#include "tty/modes.hpp"
#include "tty/output.hpp"
#include "tty/signals.hpp"
#include "tty/size.hpp"

namespace scrivel::tty {
namespace {

struct RealTerminal {
  explicit RealTerminal(SystemCalls system) noexcept
      : calls(system), output(system.write), input(calls, output) {}

  SystemCalls calls;
  Output output;
  std::optional<ControllingTerminal> tty;
  SignalPolicy signals;
  InputReader input;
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
  wait_for_foreground(t.tty->fd());
  return {};
}

// The reverse of `open`. What the terminal could not be given back stays so: a run that failed
// to give it back has reported that, and the descriptor raw mode was on is closing.
void close(RealTerminal& t) noexcept {
  t.input.close();
  t.signals.uninstall();
  if (t.tty) forget_pager_state();
  t.tty.reset();
}

Status not_open() {
  return fail(Error::other("the terminal is not open"));
}

}  // namespace

Terminal real_terminal(SystemCalls calls) {
  const auto t = std::make_shared<RealTerminal>(calls);
  return Terminal{
      .write = [t](std::string_view bytes) { t->output.put(bytes); },
      .flush = [t] { return t->output.flush(); },
      .size = [t] { return size(t->calls); },
      .enter_screen = [t] { return enter_pager_screen(t->output, ScreenModes{}); },
      .leave_screen = [t] { return leave_pager_screen(t->output); },
      .raw_mode_on = [t] { return t->tty ? raw_mode_on(t->tty->fd()) : not_open(); },
      .raw_mode_off = raw_mode_off,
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
      .enter_screen_with = [t](ScreenModes modes) { return enter_pager_screen(t->output, modes); },
      .wait_for_any = [t](std::chrono::milliseconds timeout,
                          std::span<pollfd> others) { return t->input.wait(timeout, others); },
  };
}

}  // namespace scrivel::tty

namespace scrivel {

Terminal real_terminal() {
  return tty::real_terminal(tty::real_system_calls());
}

Status suspend_now() {
  return tty::serve_stop_now();
}

}  // namespace scrivel
