// SPDX-License-Identifier: MIT
// TIOCGWINSZ on a descriptor or on the controlling terminal, and a count read from the
// environment.
#include "scrivel/base/terminal_size.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "scrivel/base/controlling_terminal.hpp"

namespace scrivel {

// ioctl is variadic and takes the request as an argument, so it needs this wrapper to fit
// WindowSizeCall.
int query_window_size(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

Result<winsize> window_size(int fd, WindowSizeCall call) {
  winsize size{};
  if (call(fd, &size) != 0) return fail_errno();
  return size;
}

Result<winsize> controlling_window_size(WindowSizeCall call) {
  // `tty` must outlive the query: its destructor closes a "/dev/tty" it opened.
  const auto tty = ControllingTerminal::open();
  if (!tty) return fail(tty.error());
  return window_size(tty->fd(), call);
}

std::optional<std::uint16_t> count_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view digits = text;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first non-digit, so "80x" leaves `end` short; "" and "-5" fail as
  // invalid, "65536" as out of range, and "0" parses but is refused here.
  if (error != std::errc{} || end != digits.data() + digits.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace scrivel
