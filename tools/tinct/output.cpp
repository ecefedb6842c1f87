// SPDX-License-Identifier: MIT
// Writing through the shared write-all routine, and holding closed standard descriptors.
#include "output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "scrivel/base/system_io.hpp"

namespace tinct {

namespace {

constexpr std::size_t kFlushAt = 256 << 10;

}  // namespace

scrivel::Status flush_if_full(Output& output) {
  if (output.buffer.size() < kFlushAt) return {};
  return flush(output);
}

scrivel::Status flush(Output& output) {
  auto written = scrivel::write_all(output.fd, output.buffer);
  output.flushed += output.buffer.size();
  output.buffer.clear();
  return written;
}

void report(std::string_view message) {
  (void)scrivel::write_fully(STDERR_FILENO, message);
}

void hold_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // /dev/null opened the other way round: a read of standard input or a write of the others
    // fails with EBADF, as it did while the descriptor was closed.
    const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

}  // namespace tinct
