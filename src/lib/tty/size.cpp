// SPDX-License-Identifier: MIT
// The terminal size query: TIOCGWINSZ on standard output, then on the controlling terminal.
#include "tty/size.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "scrivel/base/controlling_terminal.hpp"

namespace scrivel::tty {
namespace {

constexpr TerminalSize kUnsizedDefault{80, 24};

// A positive count from the environment variable `name`, or `fallback`.
std::uint16_t count_from_environment(const char* name, std::uint16_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::string_view digits = text;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value == 0) return fallback;
  return value;
}

// A pty whose size was never set answers 0 by 0 (some serial consoles and container shells start
// so); a page of no columns would be blank, so LINES and COLUMNS stand in, else 24 by 80. One 0
// alone is a real, if odd, size.
TerminalSize sized(const winsize& ws) {
  if (ws.ws_col != 0 || ws.ws_row != 0) return TerminalSize{ws.ws_col, ws.ws_row};
  return TerminalSize{count_from_environment("COLUMNS", kUnsizedDefault.columns),
                      count_from_environment("LINES", kUnsizedDefault.rows)};
}

}  // namespace

Result<TerminalSize> size(const SystemCalls& calls) {
  winsize ws{};
  if (calls.window_size(STDOUT_FILENO, &ws) == 0) return sized(ws);
  const auto tty = ControllingTerminal::open();
  if (!tty) return fail(tty.error());
  if (calls.window_size(tty->fd(), &ws) == 0) return sized(ws);
  return fail_errno();
}

}  // namespace scrivel::tty
