// SPDX-License-Identifier: MIT
// The real system calls behind a record's table.
#include "tty/system_calls.hpp"

#include <unistd.h>

#include "scrivel/base/system_io.hpp"

namespace scrivel::tty {
namespace {

int real_window_size(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

}  // namespace

void write_unbuffered(int fd, std::string_view bytes) noexcept {
  (void)write_fully(fd, bytes);
}

SystemCalls real_system_calls() noexcept {
  return SystemCalls{::write, real_window_size, ::pipe2};
}

}  // namespace scrivel::tty
