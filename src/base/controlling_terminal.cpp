// SPDX-License-Identifier: MIT
// Opening the controlling terminal and setting its attributes.
#include "scrivel/base/controlling_terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "scrivel/base/system_io.hpp"

namespace scrivel {

// A terminal on standard input is borrowed, so the destructor leaves descriptor 0 open; otherwise
// /dev/tty is opened and this object has to close it.
Result<ControllingTerminal> ControllingTerminal::open() {
  if (::isatty(STDIN_FILENO) == 1) return ControllingTerminal(STDIN_FILENO, false);
  const int tty =
      retry_interrupted([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (tty < 0) return fail_errno();
  return ControllingTerminal(tty, true);
}

// The source is left with -1 and no ownership, so two objects never close the same descriptor.
ControllingTerminal::ControllingTerminal(ControllingTerminal&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}

ControllingTerminal& ControllingTerminal::operator=(ControllingTerminal&& other) noexcept {
  if (this != &other) {
    // The old descriptor goes first, before its number is overwritten, and a borrowed one stays
    // open.
    if (owned_) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

ControllingTerminal::~ControllingTerminal() {
  if (owned_) ::close(fd_);
}

int set_terminal_attributes(int fd, const termios& attributes) noexcept {
  return retry_interrupted([&] { return ::tcsetattr(fd, TCSANOW, &attributes); });
}

}  // namespace scrivel
