// File reading through one EINTR-retrying read loop, sized up front for regular files.
#include "source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tinct {
namespace {

constexpr std::size_t kStreamChunk = 1 << 20;

scrivel::Status read_all(int fd, std::string& bytes, std::size_t expected) {
  std::size_t used = bytes.size();
  while (true) {
    // One byte past the expected size, so a regular file ends in a read of 0 without growing.
    if (used == bytes.size()) bytes.resize(std::max(used + kStreamChunk, expected + 1));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return scrivel::fail_errno();
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return {};
}

// Opening without O_NONBLOCK would wait for a writer on a FIFO that nobody has open, possibly
// for ever; with it such a FIFO reads as empty. Reading then blocks as usual.
int open_for_reading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fd;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

scrivel::Result<std::string> read_source(const std::string& path) {
  const bool is_stdin = path == "-";
  const int fd = is_stdin ? STDIN_FILENO : open_for_reading(path);
  if (fd < 0) return scrivel::fail_errno();

  struct stat info {};
  scrivel::Result<std::string> result;
  if (::fstat(fd, &info) != 0) {
    result = scrivel::fail_errno();
  } else if (S_ISDIR(info.st_mode)) {
    result = scrivel::fail(scrivel::Error::from_errno(EISDIR));
  } else {
    const std::size_t expected = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    std::string bytes;
    if (auto status = read_all(fd, bytes, expected); status) {
      result = std::move(bytes);
    } else {
      result = scrivel::fail(status.error());
    }
  }
  if (!is_stdin) ::close(fd);
  return result;
}

}  // namespace tinct
