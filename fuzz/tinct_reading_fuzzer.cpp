// SPDX-License-Identifier: MIT
// Fuzz target for reading in blocks on several threads: over any bytes, any block size and any
// number of threads, the bytes read, the UTF-8 verdict and the line feeds are those of one serial
// pass, for a file read whole as for one that shrank or grew since its size was taken.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chunked_read.hpp"
#include "scrivel/base/utf8_check.hpp"
#include "text.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto threads = input.ConsumeIntegralInRange<std::size_t>(1, 5);
  const auto block = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const auto head_share = input.ConsumeIntegralInRange<std::size_t>(0, 255);
  const auto size_change = input.ConsumeIntegralInRange<int>(-32, 32);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const int fd = ::memfd_create("tinct-reading", MFD_CLOEXEC);
  check(fd >= 0);
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  // The size the file had when it was opened: a file that grew since is read up to it, one that
  // shrank to its end.
  const std::size_t limit =
      static_cast<std::size_t>(std::max<long>(0, static_cast<long>(bytes.size()) + size_change));
  const std::size_t expected = std::min(limit, bytes.size());
  const std::size_t head = expected * head_share / 255;

  std::string read = bytes.substr(0, head);
  const auto checked = tinct::read_checked(fd, read, limit, threads, block);
  ::close(fd);
  check(checked.has_value());
  check(read == std::string_view(bytes).substr(0, expected));
  check(checked->valid_utf8 == (scrivel::first_invalid_utf8(read) == std::string_view::npos));
  check(checked->line_feeds == tinct::count_line_feeds(read) &&
        checked->line_feeds ==
            static_cast<std::uint64_t>(std::count(read.begin(), read.end(), '\n')));
  return 0;
}
