// SPDX-License-Identifier: MIT
// Fuzz target for wrapping a line at display time: any bytes at any width give rows that make
// the line up again, none empty, each fitting the width (a tab cut by the edge and a lone
// character wider than the width aside), as many as row_count says, walked back as forward; and
// a row's prefix holds only whole escape sequences.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "line_cut.hpp"
#include "line_wrap.hpp"
#include "row_prefix.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Whether a row wider than the width is one the rules allow: it ends in a tab, or holds one
// character with columns.
bool allowed_overflow(std::string_view row) {
  std::size_t visible = 0;
  scrivel::TokenKind last = scrivel::TokenKind::Escape;
  for (std::size_t at = 0; at < row.size();) {
    const scrivel::Token token = scrivel::next_token(row, at);
    if (token.kind == scrivel::TokenKind::Tab || token.width > 0) {
      ++visible;
      last = token.kind;
    }
    at = token.end;
  }
  return last == scrivel::TokenKind::Tab || visible == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto width = input.ConsumeIntegralInRange<std::uint16_t>(0, 130);
  const std::string line = input.ConsumeRemainingBytesAsString();
  const std::uint64_t columns = width == 0 ? 1 : width;

  std::vector<std::size_t> starts;
  scrivel::row_starts(line, width, starts);
  check(!starts.empty() && starts.front() == 0);
  check(scrivel::row_count(line, width) == starts.size());
  scrivel::RowStartCache cache;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = scrivel::row_end(line, starts[i], width);
    check(end == (i + 1 < starts.size() ? starts[i + 1] : line.size()));
    check(end > starts[i] || line.empty());
    const std::string_view row = std::string_view(line).substr(starts[i], end - starts[i]);
    check(scrivel::display_width(row) <= columns || allowed_overflow(row));
    const auto before = cache.previous_row_start(0, line, width, starts[i]);
    check(i == 0 ? !before : before == starts[i - 1]);

    // Whole sequences only: the prefix tokenises into escape sequences none of which is open.
    const std::string prefix = scrivel::row_prefix(line, starts[i]);
    for (std::size_t at = 0; at < prefix.size();) {
      const scrivel::Token token = scrivel::next_token(prefix, at);
      check(token.kind == scrivel::TokenKind::Escape && !token.open);
      at = token.end;
    }
  }
  return 0;
}
