// The real system calls behind the terminal layer's seam.
#include "terminal/system.hpp"

#include <unistd.h>

namespace scrivel::terminal {
namespace {

int real_window_size(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

}  // namespace

SystemCalls& system_calls() {
  static SystemCalls calls{::write, real_window_size, ::pipe2};
  return calls;
}

}  // namespace scrivel::terminal
