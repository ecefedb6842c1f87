// The fatal stop: give the terminal back, say what failed and where, exit 101.
#include "scrivel/fatal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <string>

#include "terminal/terminal.hpp"

namespace scrivel {
namespace {

[[noreturn]] void report_and_exit(std::string report) {
  terminal::give_back_before_exit();
  std::string_view rest = report;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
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
