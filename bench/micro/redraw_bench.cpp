// SPDX-License-Identifier: MIT
// Drawing one screen: its cost must follow the screen's size, not the buffer's length. A buffer
// of 1,000 lines fills every screen measured, so it is the fair peer of the 10,000,000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "screen.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/terminal.hpp"

namespace {

// A stand-in for the terminal: a fixed size, and bytes that are buffered as the real terminal
// buffers them and dropped at each flush, so only the drawing itself is timed (the pty's cost is
// measured end to end by ptytime).
struct DiscardingTerminal {
  scrivel::TerminalSize size;
  std::string pending;
  std::size_t written = 0;

  scrivel::Terminal record() {
    scrivel::Terminal t;
    t.write = [this](std::string_view bytes) { pending.append(bytes); };
    t.flush = [this]() -> scrivel::Status {
      written += pending.size();
      pending.clear();
      return {};
    };
    t.size = [this]() -> scrivel::Result<scrivel::TerminalSize> { return size; };
    return t;
  }
};

// A content line as tinct paints it: a line number, then words in their own colours up to
// about `columns` visible characters.
std::string coloured_line(std::size_t number, int columns) {
  std::string line = fmt::format("\x1b[38;5;244m{:7} \x1b[0m", number);
  for (int visible = 8, word = 0; visible + 8 < columns; visible += 8, ++word) {
    line += fmt::format("\x1b[38;5;{}mword{:03} \x1b[0m", 16 + (number + word) % 216, word);
  }
  return line;
}

void BM_Redraw(benchmark::State& state) {
  const auto rows = static_cast<std::uint16_t>(state.range(0));
  const auto columns = static_cast<std::uint16_t>(state.range(1));
  const auto lines = static_cast<std::size_t>(state.range(2));

  scrivel::PagerHandle handle;
  handle.set_header(fmt::format("{}\n{}\n{}\n", std::string(columns, '-'), "  File: bench.c",
                                std::string(columns, '-')));
  handle.set_footer(std::string(columns, '-'));
  // Lines away from the window stay short, so ten million of them fit in memory; the window in
  // the middle holds full coloured lines.
  handle.scroll = lines / 2;
  handle.buffer.reserve(lines, lines * 8);
  for (std::size_t n = 0; n < lines; ++n) {
    handle.append(n + rows >= handle.scroll && n < handle.scroll + rows
                      ? coloured_line(n, columns)
                      : fmt::format("L{:07}", n % 10'000'000));
  }

  DiscardingTerminal discarding;
  discarding.size = {columns, rows};
  scrivel::Terminal terminal = discarding.record();
  // The pager keeps the room for a screen's bytes from one draw to the next.
  std::string bytes;
  for (auto _ : state) {
    if (!scrivel::draw_screen(handle, terminal, bytes)) state.SkipWithError("draw_screen failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(discarding.written));
}

BENCHMARK(BM_Redraw)
    ->ArgNames({"rows", "columns", "lines"})
    ->Args({24, 80, 10})
    ->Args({24, 80, 1'000})
    ->Args({24, 80, 10'000'000})
    ->Args({60, 200, 10})
    ->Args({60, 200, 1'000})
    ->Args({60, 200, 10'000'000});

}  // namespace
