// SPDX-License-Identifier: MIT
// The one write-all loop.
#include "scrivel/base/system_io.hpp"

namespace scrivel {

int write_fully(int fd, std::string_view bytes, WriteCall write) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return write(fd, bytes.data(), bytes.size()); });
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
