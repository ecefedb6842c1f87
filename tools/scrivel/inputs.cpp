// SPDX-License-Identifier: MIT
// Opening and reading the inputs: every read a bounded slice, every failure an error value.
#include "inputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "content.hpp"
#include "scrivel/base/descriptor.hpp"
#include "scrivel/base/system_io.hpp"

namespace scrivel_program {
namespace {

// The buffer of a copy.
constexpr std::size_t kCopyBuffer = std::size_t{128} << 10;

// Standard input as it is, or the named file opened for reading; a FIFO's open waits for a
// writer, as a read would.
scrivel::Result<scrivel::Descriptor> open_input(const std::string& name) {
  if (name == kStandardInput) return scrivel::Descriptor(::dup(STDIN_FILENO));
  const int fd = scrivel::retry_interrupted(
      [&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return scrivel::fail_errno();
  return scrivel::Descriptor(fd);
}

// One read of at most `size` bytes: how many came (0 at the end), or the error.
scrivel::Result<std::size_t> read_some(int fd, char* into, std::size_t size) {
  const ssize_t n = scrivel::retry_interrupted([&] { return ::read(fd, into, size); });
  if (n < 0) return scrivel::fail_errno();
  return static_cast<std::size_t>(n);
}

}  // namespace

std::expected<void, CopyError> copy_input(const std::string& name, int out) {
  auto opened = open_input(name);
  if (!opened) return std::unexpected(CopyError{false, opened.error()});
  if (!*opened) return std::unexpected(CopyError{false, scrivel::Error::last_os_error()});
  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
  for (;;) {
    const auto n = read_some(opened->get(), buffer.get(), kCopyBuffer);
    if (!n) return std::unexpected(CopyError{false, n.error()});
    if (*n == 0) return {};
    if (auto written = scrivel::write_all(out, {buffer.get(), *n}); !written) {
      return std::unexpected(CopyError{true, written.error()});
    }
  }
}

std::string input_error_line(std::string_view name, const scrivel::Error& error) {
  const std::string reason = error.is_os_error() ? error.os_error.message() : error.message;
  return "scrivel: " + printable_name(name) + ": " + reason + "\n";
}

}  // namespace scrivel_program
