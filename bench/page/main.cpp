// SPDX-License-Identifier: MIT
// scrivel-page: the pager alone, holding the lines of one file, for timing keys against less.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "scrivel/lines.hpp"
#include "scrivel/pager.hpp"

namespace {

// Appends every line of the file at `path`. The file is mapped, not read: its bytes go from the
// page cache straight into the pager's block, with no copy between. False when it cannot be.
bool append_file(const char* path, scrivel::PagerHandle& handle) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return ::close(fd) == 0;
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return false;
  const std::string_view text(static_cast<const char*>(mapped), size);
  // The file's size bounds the bytes of its lines; their number shows only on the way.
  handle.buffer.reserve(0, size);
  scrivel::for_each_line(text, [&](std::string_view line) { handle.append(line); });
  ::munmap(mapped, size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: scrivel-page FILE\n");
    return 1;
  }
  // The whole file goes into the pager before the first paint, as the viewer's output does.
  scrivel::Pager pager;
  if (!append_file(argv[1], pager.handle)) {
    fmt::print(stderr, "scrivel-page: cannot read {}: {}\n", argv[1], std::strerror(errno));
    return 1;
  }
  // A one-line footer like less's prompt, so both keep the bottom row for it.
  pager.handle.set_footer(fmt::format("{} ({} lines)", argv[1], pager.handle.buffer.size()));
  pager.run();
}
