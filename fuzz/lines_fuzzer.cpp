// SPDX-License-Identifier: MIT
// Fuzz target for the line rule: any bytes split into lines must give back the text exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scrivel/lines.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;  // where the next line must begin in `text`
  scrivel::for_each_line(text, [&](std::string_view line) {
    // Each line is the next piece of the text up to a line feed, less one carriage return.
    check(at < size);
    const std::size_t feed = text.find('\n', at);
    std::string_view piece = text.substr(at, feed == std::string_view::npos ? feed : feed - at);
    at += piece.size() + (feed == std::string_view::npos ? 0 : 1);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    check(line.data() == piece.data() && line.size() == piece.size());
  });
  check(at == size);  // no piece was left out: only an empty last piece gives no line
  return 0;
}
