// SPDX-License-Identifier: MIT
// The controlling terminal as the pager, the viewer and tinct reach it, and setting its modes.
#pragma once

#include <termios.h>

#include "scrivel/error.hpp"

namespace scrivel {

// Standard input when it is a terminal, otherwise "/dev/tty", opened read-write without becoming
// the controlling terminal; an opened one is closed when this goes.
class ControllingTerminal {
 public:
  static Result<ControllingTerminal> open();

  ControllingTerminal(ControllingTerminal&& other) noexcept;
  ControllingTerminal& operator=(ControllingTerminal&& other) noexcept;
  ~ControllingTerminal();

  int fd() const noexcept { return fd_; }

 private:
  ControllingTerminal(int fd, bool owned) noexcept : fd_(fd), owned_(owned) {}

  int fd_ = -1;
  bool owned_ = false;  // "/dev/tty", ours to close
};

// tcsetattr(TCSANOW), resumed when a signal cuts into it: 0, or -1 with errno set.
// Async-signal-safe.
int set_terminal_attributes(int fd, const termios& attributes) noexcept;

}  // namespace scrivel
