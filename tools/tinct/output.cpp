// Writing the output buffer through one EINTR-retrying write loop.
#include "output.hpp"

#include <unistd.h>

#include <cerrno>

namespace tinct {

namespace {
constexpr std::size_t kFlushAt = 256 << 10;
}  // namespace

scrivel::Status flush_if_full(Output& output) {
  if (output.buffer.size() < kFlushAt) return {};
  return flush(output);
}

scrivel::Status flush(Output& output) {
  std::size_t done = 0;
  while (done < output.buffer.size()) {
    const ssize_t n = ::write(output.fd, output.buffer.data() + done, output.buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return scrivel::fail_errno();
    }
    done += static_cast<std::size_t>(n);
  }
  output.buffer.clear();
  return {};
}

}  // namespace tinct
