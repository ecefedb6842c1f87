// SPDX-License-Identifier: MIT
// The one write-all loop, for one buffer and for several.
#include "scrivel/base/system_io.hpp"

#include <poll.h>
#include <sys/uio.h>

#include <array>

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

namespace {

Status status_of(int failed) {
  if (failed == 0) return {};
  if (failed == kWroteNothing) {
    return fail(Error::of_kind(ErrorKind::Other, "failed to write whole buffer"));
  }
  return fail(Error::from_errno(failed));
}

}  // namespace

Status write_all(int fd, std::string_view bytes, WriteCall write) {
  return status_of(write_fully(fd, bytes, write));
}

Status write_all(int fd, std::span<const std::string_view> pieces) {
  std::array<iovec, 64> batch;
  while (!pieces.empty()) {
    std::size_t count = 0;
    for (; count < batch.size() && count < pieces.size(); ++count) {
      batch[count] = {const_cast<char*>(pieces[count].data()), pieces[count].size()};
    }
    const ssize_t n =
        retry_interrupted([&] { return ::writev(fd, batch.data(), static_cast<int>(count)); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int failed = wait_writable(fd); failed != 0) return status_of(failed);
      continue;
    }
    if (n < 0) return status_of(errno);
    // The pieces taken whole are done; the rest of one taken in part goes the usual way.
    auto left = static_cast<std::size_t>(n);
    std::size_t whole = 0;
    while (whole < count && pieces[whole].size() <= left) left -= pieces[whole++].size();
    if (n == 0 && whole == 0) return status_of(kWroteNothing);
    pieces = pieces.subspan(whole);
    if (left > 0) {
      if (auto rest = write_all(fd, pieces.front().substr(left)); !rest) return rest;
      pieces = pieces.subspan(1);
    }
  }
  return {};
}

}  // namespace scrivel
