// Placeholder until the terminal layer lands: the size of standard output's terminal.
#include "terminal/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace scrivel::terminal {

Result<Size> size() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return fail_errno();
  return Size{ws.ws_col, ws.ws_row};
}

void give_back_before_exit() noexcept {}

}  // namespace scrivel::terminal
