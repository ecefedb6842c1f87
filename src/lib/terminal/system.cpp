// The real system calls behind the terminal layer's seam.
#include "terminal/system.hpp"

#include <unistd.h>

#include <cerrno>

namespace scrivel::terminal {
namespace {

int real_window_size(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

}  // namespace

void write_unbuffered(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

SystemCalls& system_calls() {
  static SystemCalls calls{::write, real_window_size, ::pipe2};
  return calls;
}

}  // namespace scrivel::terminal
