// SPDX-License-Identifier: MIT
// Writing a whole text, with the retries a terminal or a pipe may need.
#include "system_calls.hpp"

#include <poll.h>
#include <unistd.h>

namespace tinct_scrivel {

scrivel::Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      if (retry_interrupted([&] { return ::poll(&writable, 1, -1); }) < 0) {
        return scrivel::fail_errno();
      }
      continue;
    }
    if (n < 0) return scrivel::fail_errno();
    if (n == 0) return scrivel::fail(scrivel::Error::other("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace tinct_scrivel
