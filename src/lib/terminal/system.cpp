// SPDX-License-Identifier: MIT
// The real system calls behind the terminal layer's seam.
#include "terminal/system.hpp"

#include <unistd.h>

#include "scrivel/base/system_io.hpp"

namespace scrivel::terminal {
namespace {

int real_window_size(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

}  // namespace

void write_unbuffered(int fd, std::string_view bytes) noexcept {
  (void)write_fully(fd, bytes);
}

SystemCalls& system_calls() {
  static SystemCalls calls{::write, real_window_size, ::pipe2};
  return calls;
}

}  // namespace scrivel::terminal
