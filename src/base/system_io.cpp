// SPDX-License-Identifier: MIT
// The one write-all loop.
#include "scrivel/base/system_io.hpp"

#include <poll.h>

namespace scrivel {
namespace {

// Waits until `fd` takes more bytes: 0, or the errno of a failed poll.
int wait_writable(int fd) noexcept {
  pollfd writable{fd, POLLOUT, 0};
  if (retry_interrupted([&] { return ::poll(&writable, 1, -1); }) < 0) return errno;
  // An error or hang-up shows in the next write's own errno.
  return (writable.revents & POLLNVAL) != 0 ? EBADF : 0;
}

}  // namespace

int write_fully(int fd, std::string_view bytes, WriteCall write) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return write(fd, bytes.data(), bytes.size()); });
    // A descriptor that another program made non-blocking, or a full slow link: wait, go on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int failed = wait_writable(fd); failed != 0) return failed;
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) return kWroteNothing;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Status write_all(int fd, std::string_view bytes, WriteCall write) {
  const int failed = write_fully(fd, bytes, write);
  if (failed == 0) return {};
  if (failed == kWroteNothing) {
    return fail(Error::of_kind(ErrorKind::Other, "failed to write whole buffer"));
  }
  return fail(Error::from_errno(failed));
}

}  // namespace scrivel
