// SPDX-License-Identifier: MIT
// The interrupt key on for the scope of a highlighter run, with the terminal's attributes kept.
#include "interrupt_key.hpp"

#include <unistd.h>

namespace tinct_scrivel {

InterruptKeyOn::InterruptKeyOn() {
  auto tty = scrivel::ControllingTerminal::open();
  if (!tty) return;
  tty_.emplace(std::move(*tty));
  if (::tcgetattr(tty_->fd(), &saved_) != 0 || (saved_.c_lflag & ISIG) != 0) return;
  interruptible_ = saved_;
  interruptible_.c_lflag |= ISIG;
  interruptible_.c_cc[VQUIT] = _POSIX_VDISABLE;
  interruptible_.c_cc[VSUSP] = _POSIX_VDISABLE;
  changed_ = scrivel::set_terminal_attributes(tty_->fd(), interruptible_) == 0;
}

void InterruptKeyOn::again() {
  if (changed_) scrivel::set_terminal_attributes(tty_->fd(), interruptible_);
}

InterruptKeyOn::~InterruptKeyOn() {
  if (changed_) scrivel::set_terminal_attributes(tty_->fd(), saved_);
}

}  // namespace tinct_scrivel
