// The terminal size query: TIOCGWINSZ on standard output, then on the controlling terminal.
#include <unistd.h>

#include <cerrno>

#include "terminal/state.hpp"
#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel::terminal {

Result<Size> size() {
  winsize ws{};
  if (system_calls().window_size(STDOUT_FILENO, &ws) == 0) return Size{ws.ws_col, ws.ws_row};
  const auto tty = controlling_terminal();
  if (!tty) return fail(tty.error());
  if (system_calls().window_size(*tty, &ws) == 0) return Size{ws.ws_col, ws.ws_row};
  return fail_errno();
}

}  // namespace scrivel::terminal
