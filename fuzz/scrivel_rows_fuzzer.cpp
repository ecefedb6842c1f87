// SPDX-License-Identifier: MIT
// Fuzz target for the pager program's rows: any input line, made safe by the content rules and
// laid out at any width, numbered or not, wrapped or cut, comes back whole from its rows, and
// makes one line of the pager's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "content.hpp"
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
  std::vector<scrivel_program::Join> joins;
  scrivel_program::RowMaker maker;
  maker.append(handle, joins, line, 1, layout);
  maker.append(handle, joins, "next", 2, layout);
  check(handle.line_count() == 2);
  check(joins.size() + 2 == handle.buffer.size());
  scrivel::Lines back;
  scrivel_program::take_lines_back(handle, joins, layout, back);
  check(back.size() == 2);
  check(back[0] == line);
  check(back[1] == "next");
  return 0;
}
