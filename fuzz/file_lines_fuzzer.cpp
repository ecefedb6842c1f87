// SPDX-License-Identifier: MIT
// Fuzz target for a file's lines read from the file: any bytes, in a memory file read with any
// small granule, block size and thread count, give the lines of the plain split by every way of
// reaching them: walking forward, walking back from the end, by number, and by any offset.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_lines.hpp"
#include "scrivel/line_split.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Line {
  std::uint64_t start;
  std::string_view text;
};

std::vector<Line> plain_split(std::string_view bytes) {
  std::vector<Line> lines;
  for (std::string_view rest = bytes; !rest.empty();) {
    const auto start = static_cast<std::uint64_t>(rest.data() - bytes.data());
    lines.push_back({start, scrivel::take_line(rest)});
  }
  return lines;
}

// One memory file for the whole run, emptied and written again for each input.
int memory_file() {
  static const int fd = ::memfd_create("file_lines_fuzzer", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  scrivel::FileLinesLayout layout;
  layout.granule = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  layout.block = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  layout.blocks = input.ConsumeIntegralInRange<std::size_t>(1, 4);
  layout.task_bytes = input.ConsumeIntegralInRange<std::uint64_t>(1, 256);
  layout.bytes_per_thread = 1;
  const unsigned threads = input.ConsumeIntegralInRange<unsigned>(1, 3);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const int fd = memory_file();
  check(fd >= 0 && ::ftruncate(fd, 0) == 0);
  check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  auto file = scrivel::FileLines::open(scrivel::Descriptor(::dup(fd)), layout);
  check(file.has_value());
  const auto lines = plain_split(bytes);

  std::optional<scrivel::LinePlace> place = file->first();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check(place && place->start == lines[i].start && place->number == i);
    check(file->read(place->start).value().text == lines[i].text);
    place = file->next(*place).value();
  }
  check(!place);

  place = file->last().value();
  for (std::size_t i = lines.size(); i-- > 0;) {
    check(place && place->start == lines[i].start);
    place = file->previous(*place).value();
  }
  check(!place);

  check(file->count_lines({threads}).value() == lines.size());
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    const auto line = file->line(i).value();
    check(i < lines.size() ? line && line->start == lines[i].start : !line);
  }
  std::size_t holding = 0;
  for (std::uint64_t offset = 0; offset < bytes.size(); ++offset) {
    while (holding + 1 < lines.size() && lines[holding + 1].start <= offset) ++holding;
    check(file->start_of_line_at(offset).value() == lines[holding].start);
  }
  return 0;
}
