// Writing through one EINTR-retrying write loop, and holding closed standard descriptors.
#include "output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tinct {

namespace {

constexpr std::size_t kFlushAt = 256 << 10;

scrivel::Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return scrivel::fail_errno();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

scrivel::Status flush_if_full(Output& output) {
  if (output.buffer.size() < kFlushAt) return {};
  return flush(output);
}

scrivel::Status flush(Output& output) {
  auto written = write_all(output.fd, output.buffer);
  output.buffer.clear();
  return written;
}

void report(std::string_view message) {
  (void)write_all(STDERR_FILENO, message);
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
