// SPDX-License-Identifier: MIT
// The viewer's handling of one highlighter output: the UTF-8 check, then the split into header,
// content and footer, for an output of 50 MB.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "loader.hpp"
#include "scrivel/pager.hpp"

namespace {

std::string highlighter_output(std::size_t size) {
  std::string text = "\x1b[1m----\x1b[0m\n  File: big.c\n----\n";
  for (std::size_t n = 0; text.size() < size; ++n) {
    text += fmt::format(
        "\x1b[38;5;244m{:7}\x1b[0m \x1b[38;5;33mint\x1b[0m value_{} = \x1b[38;5;208m{}\x1b[0m; "
        "\x1b[38;5;242m// caf\xc3\xa9 \xe4\xb8\xad\x1b[0m\n",
        n, n, n * 7);
  }
  return text + "----\n";
}

void BM_LoaderSplit(benchmark::State& state) {
  const std::string output = highlighter_output(50 * 1024 * 1024);
  scrivel::PagerHandle handle;
  for (auto _ : state) {
    handle.clear_buffer();
    if (!tinct_scrivel::lay_out(handle, output)) state.SkipWithError("not UTF-8");
    benchmark::DoNotOptimize(handle.buffer[0].data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
  state.counters["lines"] = static_cast<double>(handle.buffer.size());
}

BENCHMARK(BM_LoaderSplit)->Unit(benchmark::kMillisecond);

}  // namespace
