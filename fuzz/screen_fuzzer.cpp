// SPDX-License-Identifier: MIT
// Fuzz target for drawing one screen: any terminal height, header, footer, content length and
// scroll position. The bytes written must paint exactly the rows the layout promises, with
// header and footer taller than the screen included, and nothing outside `buffer`. Line counts
// stay small: one past 65,535 lines costs a thousand small inputs.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "screen.hpp"
#include "scrivel/terminal.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string written;  // what the drawing wrote to the terminal
std::uint16_t terminal_rows = 0;

// The terminal the drawing writes on: every byte kept, its size the chosen one.
scrivel::Terminal fuzzed_terminal() {
  scrivel::Terminal t;
  t.write = [](std::string_view bytes) { written.append(bytes); };
  t.flush = []() -> scrivel::Status { return {}; };
  t.size = []() -> scrivel::Result<scrivel::TerminalSize> {
    return scrivel::TerminalSize{80, terminal_rows};
  };
  return t;
}

std::vector<std::string> numbered(char tag, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(tag + std::to_string(i));
  return lines;
}

// The painted rows: ESC [ row ; 1 H followed by a line, after one erase.
std::map<std::uint32_t, std::string> painted_rows(std::string_view bytes) {
  check(bytes.starts_with("\x1b[2J"));
  bytes.remove_prefix(4);
  std::map<std::uint32_t, std::string> rows;
  while (!bytes.empty()) {
    check(bytes.starts_with("\x1b["));
    std::uint32_t row = 0;
    const auto [end, error] = std::from_chars(bytes.data() + 2, bytes.data() + bytes.size(), row);
    check(error == std::errc{} && row >= 1);
    bytes.remove_prefix(static_cast<std::size_t>(end - bytes.data()));
    check(bytes.starts_with(";1H"));
    bytes.remove_prefix(3);
    const std::size_t next = std::min(bytes.find('\x1b'), bytes.size());
    rows[row - 1] = std::string(bytes.substr(0, next));  // a later line drawn over an earlier
    bytes.remove_prefix(next);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scrivel::Terminal terminal = fuzzed_terminal();

  FuzzedDataProvider input(data, size);
  terminal_rows = input.ConsumeBool() ? input.ConsumeIntegral<std::uint16_t>()
                                      : input.ConsumeIntegralInRange<std::uint16_t>(0, 50);
  scrivel::PagerHandle handle;
  if (input.ConsumeBool())
    handle.header = numbered('H', input.ConsumeIntegralInRange<std::size_t>(0, 60));
  if (input.ConsumeBool())
    handle.footer = numbered('F', input.ConsumeIntegralInRange<std::size_t>(0, 60));
  for (const auto& line : numbered('L', input.ConsumeIntegralInRange<std::size_t>(0, 200))) {
    handle.append(line);
  }
  handle.scroll = input.ConsumeBool() ? input.ConsumeIntegral<std::uint64_t>()
                                      : input.ConsumeIntegralInRange<std::uint64_t>(0, 200);

  written.clear();
  check(scrivel::draw_screen(handle, terminal).has_value());
  const auto rows = painted_rows(written);

  // What should be there: header rows from the top, then as many content lines from the scroll
  // position as fit between header and footer, then the footer's last lines ending on the
  // bottom row, those that would fall above the top left out.
  const std::uint64_t R = terminal_rows;
  const std::uint64_t H = handle.header ? handle.header->size() : 0;
  const std::uint64_t F = handle.footer ? handle.footer->size() : 0;
  const std::uint64_t page = H + F < R ? R - H - F : 0;
  check(scrivel::page_height(terminal_rows, handle) == page);
  std::map<std::uint32_t, std::string> expected;
  for (std::uint64_t i = 0; i < H; ++i) expected[i] = (*handle.header)[i];
  const std::uint64_t L = handle.buffer.size(), S = handle.scroll;
  for (std::uint64_t k = 0; S < L && k < std::min(page, L - S); ++k) {
    expected[H + k] = handle.buffer[S + k];
  }
  if (handle.footer) {
    const std::size_t total = handle.footer->size();
    const std::size_t shown = std::min<std::size_t>(total, R);
    for (std::size_t j = 0; j < shown; ++j) {
      expected[R - shown + j] = (*handle.footer)[total - shown + j];
    }
  }
  check(rows == expected);
  return 0;
}
