// SPDX-License-Identifier: MIT
// The record of the process's own terminal, over the terminal layer's functions.
#include "scrivel/terminal.hpp"

#include <signal.h>

#include "terminal/state.hpp"
#include "terminal/terminal.hpp"

namespace scrivel {

Terminal real_terminal() noexcept {
  return Terminal{
      .write = terminal::put,
      .flush = terminal::flush,
      .size = terminal::size,
      .enter_screen = terminal::enter_pager_screen,
      .leave_screen = terminal::leave_pager_screen,
      // The input reader is set up as soon as the terminal is raw, ahead of the first wait, so
      // that a resize during the host's first refresh is not lost.
      .raw_mode_on =
          [] {
            auto raw = terminal::raw_mode_on();
            if (raw) terminal::prepare_input();
            return raw;
          },
      .raw_mode_off = terminal::raw_mode_off,
      .wait_for_input = terminal::wait_for_input,
      .read_event = terminal::read_event,
      // The pager's own handler serves the signal between two events, as it serves one that the
      // terminal's suspend character would send outside raw mode.
      .suspend = []() -> Status {
        if (::raise(SIGTSTP) != 0) return fail_errno();
        return {};
      },
  };
}

Status suspend_now() {
  return terminal::suspend_now();
}

}  // namespace scrivel
