// SPDX-License-Identifier: MIT
// scrivel-page: the pager alone, holding the lines of one file or paging it in place, for timing
// keys against less.
//
//   scrivel-page [--search] FILE
//   scrivel-page --file [--numbers] FILE
//
// --search turns on the page keys and the search, with n and N for the next and previous match.
// --file pages the file in place (Pager::page_file) with the page keys, the search and the
// position on; --numbers adds the gutter of line numbers.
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

// The file read in place, never copied: its size in the footer, as less's prompt has none.
int page_in_place(const char* path, bool numbers) {
  scrivel::Pager pager;
  pager.set_options({.page_keys = true,
                     .search = true,
                     .next_match_key = scrivel::Key::character('n'),
                     .previous_match_key = scrivel::Key::character('N'),
                     .position = true,
                     .line_numbers = numbers});
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !pager.page_file(fd)) {
    fmt::print(stderr, "scrivel-page: cannot page {}\n", path);
    return 1;
  }
  pager.handle.set_footer(path);
  return pager.run() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--file" && (argc == 3 || (argc == 4 && std::string_view(argv[2]) == "--numbers"))) {
    return page_in_place(argv[argc - 1], argc == 4);
  }
  const bool search = argc == 3 && first == "--search";
  if (argc != 2 && !search) {
    fmt::print(stderr, "usage: scrivel-page [--search] FILE | --file [--numbers] FILE\n");
    return 1;
  }
  const char* path = argv[argc - 1];
  // The whole file goes into the pager before the first paint, as the viewer's output does.
  scrivel::Pager pager;
  if (search) {
    pager.set_options({.page_keys = true,
                       .search = true,
                       .next_match_key = scrivel::Key::character('n'),
                       .previous_match_key = scrivel::Key::character('N')});
  }
  if (!append_file(path, pager.handle)) {
    fmt::print(stderr, "scrivel-page: cannot read {}: {}\n", path, std::strerror(errno));
    return 1;
  }
  // A one-line footer like less's prompt, so both keep the bottom row for it.
  pager.handle.set_footer(fmt::format("{} ({} lines)", path, pager.handle.buffer.size()));
  pager.run();
}
