// SPDX-License-Identifier: MIT
// scrivel-pour: writes a file to standard output again and again, as fast as the reader takes
// it, up to a number of bytes: a producer faster than any pager.
//
//   scrivel-pour FILE BYTES
//
// The file's first screenful goes out in the first write. A reader that goes away ends it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) return 1;
  // Mapped, not read first: the first write goes out before the rest of the file is touched.
  const auto length = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return 1;
  const std::string_view text(static_cast<const char*>(mapped), length);
  ::signal(SIGPIPE, SIG_IGN);
  std::uint64_t left = std::strtoull(argv[2], nullptr, 10);
  while (left > 0) {
    const std::size_t size = left < text.size() ? static_cast<std::size_t>(left) : text.size();
    for (std::size_t at = 0; at < size;) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + at, size - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      at += static_cast<std::size_t>(n);
    }
    left -= size;
  }
  return 0;
}
