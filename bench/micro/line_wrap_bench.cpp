// SPDX-License-Identifier: MIT
// Wrapping at display time on one line of 300 KB (the size of the line that makes `G` slow in
// less): its row count at 80 columns, plain and with a colour every few words, the row starts
// kept for walking back, and what goes before its last row drawn alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "line_wrap.hpp"
#include "row_prefix.hpp"

namespace {

std::string long_line(bool coloured) {
  std::string line;
  for (int i = 0; line.size() < 300'000; ++i) {
    if (coloured && i % 4 == 0) line += "\x1b[3" + std::to_string(i % 8) + "m";
    line += "word";
    line += i % 9 == 0 ? "\t" : " ";
  }
  return line;
}

void BM_WrapRowCount(benchmark::State& state) {
  const std::string line = long_line(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(scrivel::row_count(line, 80));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_WrapRowStarts(benchmark::State& state) {
  const std::string line = long_line(true);
  std::vector<std::size_t> starts;
  for (auto _ : state) {
    scrivel::row_starts(line, 80, starts);
    benchmark::DoNotOptimize(starts.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_WrapLastRowPrefix(benchmark::State& state) {
  const std::string line = long_line(true);
  std::vector<std::size_t> starts;
  scrivel::row_starts(line, 80, starts);
  for (auto _ : state) benchmark::DoNotOptimize(scrivel::row_prefix(line, starts.back()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

BENCHMARK(BM_WrapRowCount)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapRowStarts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapLastRowPrefix)->Unit(benchmark::kMicrosecond);

}  // namespace
