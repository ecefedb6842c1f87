// SPDX-License-Identifier: MIT
// Fuzz target for a file's first pass on several threads and its reading again in pieces: over
// any bytes (repeated past several digest blocks, so that every byte lands on a border
// somewhere), any block size and any number of threads, the first pass finds what one serial pass
// finds, for a file read whole as for one that shrank or grew since its size was taken, and the
// pieces, wherever they are cut, decode to what the whole decodes to.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "file_scan.hpp"
#include "read_text.hpp"
#include "scrivel/base/utf8_check.hpp"
#include "source_text.hpp"
#include "text.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto threads = input.ConsumeIntegralInRange<std::size_t>(1, 5);
  const auto block = input.ConsumeIntegralInRange<std::size_t>(1, 3) * tinct::kDigestBlock;
  const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 5 * tinct::kDigestBlock);
  const auto size_change = input.ConsumeIntegralInRange<int>(-32, 32);
  const auto step = input.ConsumeIntegralInRange<std::size_t>(1, 3 * tinct::kDigestBlock);
  const std::string piece = input.ConsumeRemainingBytesAsString();
  std::string bytes;
  while (!piece.empty() && bytes.size() < length) bytes += piece;

  const int fd = ::memfd_create("tinct-reading", MFD_CLOEXEC);
  check(fd >= 0);
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  // The size the file had when it was opened: a file that grew since is read up to it, one that
  // shrank to its end.
  const std::size_t limit =
      static_cast<std::size_t>(std::max<long>(0, static_cast<long>(bytes.size()) + size_change));
  const std::string_view expected =
      std::string_view(bytes).substr(0, std::min(limit, bytes.size()));
  const auto scan = tinct::scan_file(fd, 0, limit, tinct::Encoding::Utf8, threads, block);
  check(scan.has_value());
  check(scan->size == expected.size());
  check(scan->feeds == tinct::count_line_feeds(expected));
  // A file read whole gives the verdict of one pass; one that shrank is never taken for valid
  // wrongly.
  const bool valid = scrivel::first_invalid_utf8(expected) == std::string_view::npos;
  check(limit > bytes.size() ? valid || !scan->valid_utf8 : scan->valid_utf8 == valid);

  // Read again in pieces, through the descriptor as TINCT_INPUT_FD hands one over.
  const auto text = tinct::read_text(
      tinct::Source{.path = "input", .descriptor = fd},
      tinct::ReadPlan{
          .jobs = static_cast<unsigned>(threads), .bytes_per_thread = 1, .block = block});
  check(text.has_value());
  const tinct::Decoded whole = tinct::decode_text(bytes);
  check(text->binary() == whole.binary && text->lines() == whole.lines);
  std::string read;
  for (std::size_t at = text->begin(); at < text->end();) {
    const std::size_t to = text->line_start(at + step);
    check(to > at);
    const auto got = text->read(at, to);
    check(got.has_value());
    read += got->utf8;
    at = to;
  }
  check(read == whole.utf8);
  ::close(fd);
  return 0;
}
