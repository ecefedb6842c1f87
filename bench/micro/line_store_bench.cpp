// SPDX-License-Identifier: MIT
// Holding lines: a million lines of 130 bytes appended to a new pager, with and without the
// room reserved first, and a refresh that clears and refills the same lines, as a host does on
// every resize.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "scrivel/pager.hpp"

namespace {

constexpr std::size_t kLines = 1'000'000;
constexpr std::size_t kLineBytes = 130;

// The lines as views into one text, so the setup does not hold a million strings of its own.
struct Source {
  std::string text;
  std::vector<std::string_view> lines;
};

const Source& source() {
  static const Source made = [] {
    Source s;
    s.text.reserve(kLines * kLineBytes);
    for (std::size_t n = 0; n < kLines; ++n) {
      std::string line = fmt::format("\x1b[38;5;{}mL{:07}\x1b[0m ", 16 + n % 216, n);
      line.resize(kLineBytes, static_cast<char>('a' + n % 26));
      s.text += line;
    }
    for (std::size_t n = 0; n < kLines; ++n) {
      s.lines.emplace_back(s.text.data() + n * kLineBytes, kLineBytes);
    }
    return s;
  }();
  return made;
}

void fill(scrivel::PagerHandle& handle) {
  for (const auto line : source().lines) handle.append(line);
}

void BM_Append(benchmark::State& state) {
  const bool reserved = state.range(0) != 0;
  (void)source();
  for (auto _ : state) {
    scrivel::PagerHandle handle;
    if (reserved) handle.buffer.reserve(kLines, kLines * kLineBytes);
    fill(handle);
    benchmark::DoNotOptimize(handle.buffer[kLines - 1].data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kLineBytes));
}

void BM_Refresh(benchmark::State& state) {
  scrivel::PagerHandle handle;
  fill(handle);
  for (auto _ : state) {
    handle.clear_buffer();
    fill(handle);
    benchmark::DoNotOptimize(handle.buffer[kLines - 1].data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kLineBytes));
}

BENCHMARK(BM_Append)->ArgName("reserved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

}  // namespace
