// SPDX-License-Identifier: MIT
// The terminal size query: TIOCGWINSZ on standard output, then on the controlling terminal.
#include "tty/size.hpp"

#include <unistd.h>

#include "scrivel/base/terminal_size.hpp"

namespace scrivel::tty {
namespace {

constexpr TerminalSize kUnsizedDefault{80, 24};

// A pty whose size was never set answers 0 by 0 (some serial consoles and container shells start
// so); a page of no columns would be blank, so LINES and COLUMNS stand in, else 24 by 80. One 0
// alone is a real, if odd, size.
TerminalSize sized(const winsize& ws) {
  if (ws.ws_col != 0 || ws.ws_row != 0) return TerminalSize{ws.ws_col, ws.ws_row};
  return TerminalSize{count_from_environment("COLUMNS").value_or(kUnsizedDefault.columns),
                      count_from_environment("LINES").value_or(kUnsizedDefault.rows)};
}

}  // namespace

Result<TerminalSize> size(const SystemCalls& calls) {
  if (const auto ws = window_size(STDOUT_FILENO, calls.window_size)) return sized(*ws);
  const auto ws = controlling_window_size(calls.window_size);
  if (!ws) return fail(ws.error());
  return sized(*ws);
}

}  // namespace scrivel::tty
