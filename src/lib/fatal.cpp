// SPDX-License-Identifier: MIT
// The fatal stop (give the terminal back, say what failed and where, exit 101), and the give-back
// that a host's own stop makes.
#include "fatal.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <cstdlib>
#include <string>

#include "scrivel/terminal.hpp"
#include "tty/modes.hpp"
#include "tty/system_calls.hpp"

namespace scrivel {

// A stop, the library's or a host's, may come from anywhere, with no pager at hand: the terminal
// goes back through the process-wide note of what was taken, as on an ending signal.
void give_terminal_back() noexcept {
  tty::give_back_before_exit();
}

namespace {

[[noreturn]] void report_and_exit(std::string report) {
  give_terminal_back();
  tty::write_unbuffered(STDERR_FILENO, report);
  std::_Exit(kFatalExitStatus);
}

std::string position(const std::source_location& where) {
  return fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
}

}  // namespace

void fatal_stop(std::string_view message, std::source_location where) {
  report_and_exit(fmt::format("fatal: {}\n  at {}\n", message, position(where)));
}

void fatal_stop(std::string_view message, const Error& error, std::source_location where) {
  report_and_exit(
      fmt::format("fatal: {}: {}\n  at {}\n", message, diagnostic(error), position(where)));
}

}  // namespace scrivel
