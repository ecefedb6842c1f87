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

// The most one read asks for, so that a pipe that pours without end grows the text in steps
// and a read never waits for more than the system has.
constexpr std::size_t kReadSlice = std::size_t{1} << 20;
// The room a text of unknown size starts with; it doubles whenever it is full.
constexpr std::size_t kFirstSlice = std::size_t{64} << 10;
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

scrivel::Result<std::string> read_input(const std::string& name) {
  auto opened = open_input(name);
  if (!opened) return scrivel::fail(opened.error());
  if (!*opened) return scrivel::fail_errno();
  const int fd = opened->get();
  std::string text;
  // A regular file says how much is coming; anything else grows by slices.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    text.reserve(static_cast<std::size_t>(status.st_size) + 1);
  }
  std::optional<scrivel::Error> failure;
  for (;;) {
    if (text.size() == text.capacity()) {
      text.reserve(std::max(text.capacity() * 2, text.size() + kFirstSlice));
    }
    const std::size_t room = std::min(text.capacity() - text.size(), kReadSlice);
    bool ended = false;
    text.resize_and_overwrite(text.size() + room, [&](char* data, std::size_t size) {
      const std::size_t before = size - room;
      const auto n = read_some(fd, data + before, room);
      if (!n) failure = n.error();
      ended = !n || *n == 0;
      return before + n.value_or(0);
    });
    if (failure) return scrivel::fail(std::move(*failure));
    if (ended) return text;
  }
}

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
