// scrivel-page: the pager alone, holding the lines of one file, for timing keys against less.
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "scrivel/lines.hpp"
#include "scrivel/pager.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: scrivel-page FILE\n");
    return 1;
  }
  // One read of the whole file: the pager holds every line, as the viewer does.
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    fmt::print(stderr, "scrivel-page: cannot read {}\n", argv[1]);
    return 1;
  }

  scrivel::Pager pager;
  pager.on_init([&](scrivel::PagerHandle& handle) {
    scrivel::for_each_line(text, [&](std::string_view line) { handle.append(line); });
    // A one-line footer like less's prompt, so both keep the bottom row for it.
    handle.set_footer(fmt::format("{} ({} lines)", argv[1], handle.buffer.size()));
  });
  pager.run();
}
