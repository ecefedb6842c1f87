// SPDX-License-Identifier: MIT
// The interrupt key on for the scope of a highlighter run, with the terminal's attributes kept.
#include "interrupt_key.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "scrivel/base/system_io.hpp"

namespace tinct_scrivel {
namespace {

int set_attributes(int fd, const termios& attributes) {
  return scrivel::retry_interrupted([&] { return ::tcsetattr(fd, TCSANOW, &attributes); });
}

}  // namespace

InterruptKeyOn::InterruptKeyOn() {
  fd_ = STDIN_FILENO;
  if (!::isatty(fd_)) {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    opened_ = true;
  }
  if (::tcgetattr(fd_, &saved_) != 0 || (saved_.c_lflag & ISIG) != 0) return;
  interruptible_ = saved_;
  interruptible_.c_lflag |= ISIG;
  interruptible_.c_cc[VQUIT] = _POSIX_VDISABLE;
  interruptible_.c_cc[VSUSP] = _POSIX_VDISABLE;
  changed_ = set_attributes(fd_, interruptible_) == 0;
}

void InterruptKeyOn::again() {
  if (changed_) set_attributes(fd_, interruptible_);
}

InterruptKeyOn::~InterruptKeyOn() {
  if (changed_) set_attributes(fd_, saved_);
  if (opened_) ::close(fd_);
}

}  // namespace tinct_scrivel
