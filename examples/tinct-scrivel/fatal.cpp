// SPDX-License-Identifier: MIT
// The fatal stop: the terminal given back, what failed and where said, exit 101.
#include "fatal.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "scrivel/terminal.hpp"
#include "system_calls.hpp"

namespace tinct_scrivel {
namespace {

// The report goes to a terminal in its usual state, where a user can read it, and the process
// ends at once: no exit hook and no destructor runs after a condition the viewer cannot go on
// from.
[[noreturn]] void report_and_exit(const std::string& report) {
  scrivel::give_terminal_back();
  (void)write_all(STDERR_FILENO, report);
  std::_Exit(kFatalExitStatus);
}

std::string position(const std::source_location& where) {
  return fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
}

}  // namespace

void fatal_stop(std::string_view message, std::source_location where) {
  report_and_exit(fmt::format("fatal: {}\n  at {}\n", message, position(where)));
}

void fatal_stop(std::string_view message, const scrivel::Error& error, std::source_location where) {
  report_and_exit(fmt::format("fatal: {}: {}\n  at {}\n", message, scrivel::diagnostic(error),
                              position(where)));
}

}  // namespace tinct_scrivel
