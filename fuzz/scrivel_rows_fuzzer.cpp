// SPDX-License-Identifier: MIT
// Fuzz target for the pager program's rows: any input line, made safe by the content rules and
// laid out at any width, numbered or not, wrapped or cut, comes back whole from its rows, and
// makes one line of the pager's whose continuation rows open with the library's own row prefix
// and whose rows end what the next one carries over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "content.hpp"
#include "line_wrap.hpp"
#include "row_prefix.hpp"
#include "rows.hpp"
#include "scrivel/pager.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint16_t width = data[0];
  const bool numbers = (data[1] & 1) != 0;
  const bool wrap = (data[1] & 2) == 0;
  const bool colour = (data[1] & 4) == 0;
  const std::string_view raw(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string scratch;
  // The content rules keep line feeds out of a line; the line rule cut at them already.
  const std::string one_line(raw.substr(0, raw.find('\n')));
  const std::string line(
      scrivel_program::display_line(one_line, {.colour = colour, .hyperlinks = true}, scratch));

  const scrivel_program::Layout layout{.width = width, .wrap = wrap, .numbers = numbers};
  scrivel::PagerHandle handle;
  scrivel_program::Joins joins;
  scrivel_program::RowMaker maker;
  maker.append(handle, joins, line, 1, layout);
  maker.append(handle, joins, "next", 2, layout);
  check(handle.line_count() == 2);
  if (wrap && !numbers) {
    std::vector<std::size_t> starts;
    scrivel::row_starts(line, std::max<std::uint16_t>(width, 1), starts);
    check(starts.size() < handle.buffer.size());
    for (std::size_t row = 1; row < starts.size(); ++row) {
      const std::size_t end = row + 1 < starts.size() ? starts[row + 1] : line.size();
      const std::string close =
          row + 1 < starts.size()
              ? std::string(scrivel_program::row_close(scrivel::row_prefix(line, starts[row + 1])))
              : std::string();
      check(handle.buffer[row] == scrivel::row_prefix(line, starts[row]) +
                                      line.substr(starts[row], end - starts[row]) + close);
    }
  }
  scrivel::Lines back;
  scrivel_program::take_lines_back(handle, joins, layout, back);
  check(back.size() == 2);
  check(back[0] == line);
  check(back[1] == "next");
  return 0;
}
