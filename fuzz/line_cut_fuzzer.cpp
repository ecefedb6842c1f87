// SPDX-License-Identifier: MIT
// Fuzz target for cutting a line to a window of columns: any bytes, any offset and width, any
// marks. What is written never takes more columns than the width, holds every escape sequence
// of the line in order but an escape string the line leaves open, and is the line itself (less
// such a string) when the line fits from column 0 unmarked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "line_cut.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string written;

std::vector<std::string_view> escape_sequences(std::string_view line) {
  std::vector<std::string_view> sequences;
  for (std::size_t at = 0; at < line.size();) {
    const scrivel::Token token = scrivel::next_token(line, at);
    check(token.end > at && token.end <= line.size());
    if (token.kind == scrivel::TokenKind::Escape && !token.open)
      sequences.push_back(line.substr(at, token.end - at));
    at = token.end;
  }
  return sequences;
}

// The line up to an escape string it leaves open, which runs to its end.
std::string_view without_open_string(std::string_view line) {
  for (std::size_t at = 0; at < line.size();) {
    const scrivel::Token token = scrivel::next_token(line, at);
    if (token.open) {
      check(token.end == line.size());
      return line.substr(0, at);
    }
    at = token.end;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  scrivel::ColumnWindow window;
  window.width = input.ConsumeBool() ? input.ConsumeIntegral<std::uint16_t>()
                                     : input.ConsumeIntegralInRange<std::uint16_t>(0, 100);
  window.first = input.ConsumeBool() ? input.ConsumeIntegral<std::uint64_t>()
                                     : input.ConsumeIntegralInRange<std::uint64_t>(0, 100);
  std::vector<scrivel::Mark> marks;
  for (std::size_t at = 0, n = input.ConsumeIntegralInRange<std::size_t>(0, 4); n > 0; --n) {
    const std::size_t begin = at + input.ConsumeIntegralInRange<std::size_t>(0, 20);
    const std::size_t end = begin + input.ConsumeIntegralInRange<std::size_t>(1, 20);
    marks.push_back({begin, end});
    at = end;
  }
  const std::string line = input.ConsumeRemainingBytesAsString();

  written.clear();
  scrivel::append_cut_line(written, line, window, marks);
  check(scrivel::display_width(written) <= window.width);

  // Every escape sequence of the line, in order, somewhere in what was written.
  std::size_t from = 0;
  for (const std::string_view sequence : escape_sequences(line)) {
    const std::size_t found = std::string_view(written).find(sequence, from);
    check(found != std::string_view::npos);
    from = found + sequence.size();
  }

  if (window.first == 0 && scrivel::display_width(line) <= window.width) {
    written.clear();
    scrivel::append_cut_line(written, line, window);
    check(written == without_open_string(line));
  }
  return 0;
}
