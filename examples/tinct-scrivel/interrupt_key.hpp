// SPDX-License-Identifier: MIT
// Letting the terminal's interrupt key through while the highlighter runs.
#pragma once

#include <termios.h>

#include "descriptor.hpp"

namespace tinct_scrivel {

// While the highlighter runs, the pager reads no keys, and its raw mode has the signal keys off:
// a run that does not end (a FIFO that a writer holds open, say) would leave the user no way
// out. For the scope, the interrupt key alone sends SIGINT again (the quit and suspend keys stay
// off); afterwards the terminal has exactly the attributes it had. Does nothing when the
// controlling terminal is not in a mode with the signal keys off.
class InterruptKeyOn {
 public:
  InterruptKeyOn();
  ~InterruptKeyOn();
  InterruptKeyOn(const InterruptKeyOn&) = delete;
  InterruptKeyOn& operator=(const InterruptKeyOn&) = delete;

  // The interrupt key on once more, after the pager took the terminal again from a stop.
  void again();

 private:
  // The controlling terminal, as the pager's raw mode has it: standard input when that is a
  // terminal, else "/dev/tty", opened for the scope.
  int tty_ = -1;
  Descriptor opened_;
  bool changed_ = false;
  termios saved_{};
  termios interruptible_{};
};

}  // namespace tinct_scrivel
