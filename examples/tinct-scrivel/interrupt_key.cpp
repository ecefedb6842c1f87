// SPDX-License-Identifier: MIT
// The interrupt key on for the scope of a highlighter run, with the terminal's attributes kept.
#include "interrupt_key.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "system_calls.hpp"

namespace tinct_scrivel {
namespace {

int set_attributes(int fd, const termios& attributes) {
  return retry_interrupted([&] { return ::tcsetattr(fd, TCSANOW, &attributes); });
}

}  // namespace

InterruptKeyOn::InterruptKeyOn() {
  if (::isatty(STDIN_FILENO) == 1) {
    tty_ = STDIN_FILENO;
  } else {
    opened_.reset(
        retry_interrupted([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
    if (!opened_) return;
    tty_ = opened_.get();
  }
  // Returning here leaves changed_ false, so neither again() nor the destructor writes attributes
  // that were never read or needed no change.
  if (::tcgetattr(tty_, &saved_) != 0 || (saved_.c_lflag & ISIG) != 0) return;
  interruptible_ = saved_;
  interruptible_.c_lflag |= ISIG;
  // ISIG switches on the interrupt, quit and suspend characters together, so the last two are
  // disabled one by one.
  interruptible_.c_cc[VQUIT] = _POSIX_VDISABLE;
  interruptible_.c_cc[VSUSP] = _POSIX_VDISABLE;
  changed_ = set_attributes(tty_, interruptible_) == 0;
}

void InterruptKeyOn::again() {
  if (changed_) set_attributes(tty_, interruptible_);
}

InterruptKeyOn::~InterruptKeyOn() {
  // Members are destroyed after this body, so a tty_ borrowed from opened_ is still open here.
  if (changed_) set_attributes(tty_, saved_);
}

}  // namespace tinct_scrivel
