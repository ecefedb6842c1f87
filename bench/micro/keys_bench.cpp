// SPDX-License-Identifier: MIT
// The key decoder over a long input that mixes every kind of sequence a terminal sends.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "keys.hpp"

namespace {

// About a megabyte of typing, paging and mouse traffic, in the proportions of a busy session.
std::string mixed_input() {
  const std::vector<std::string> pieces = {
      "hello world ",
      "\x1b[A",
      "\x1b[B",
      "\x1b[1;5C",
      "\x1b[6~",
      "\x1b[5;3~",
      "\x1bOP",
      "\x1b[15;2~",
      "\x1b[<0;42;17M",
      "\x1b[<0;42;17m",
      "\x1bx",
      "\r",
      "\t",
      "\x7f",
      "\xc3\xa9t\xc3\xa9 ",
      "\xe4\xb8\xad\xe6\x96\x87",
      "\xf0\x9f\x99\x82",
      "\x1b[Z",
      "\x1b[H",
      "\x1b[1;2F",
      "\x03",
      "q",
      "\x1b[200~",
      "\x1b[3~",
  };
  std::string input;
  for (std::size_t n = 0; input.size() < 1'000'000; ++n) input += pieces[(n * 7) % pieces.size()];
  return input;
}

void BM_DecodeMixedInput(benchmark::State& state) {
  const std::string input = mixed_input();
  // Reads of this size cut sequences in two now and then, as real reads do.
  const auto read_size = static_cast<std::size_t>(state.range(0));
  std::vector<scrivel::TerminalEvent> events;
  std::size_t decoded = 0;
  for (auto _ : state) {
    scrivel::KeyDecoder decoder;
    for (std::size_t at = 0; at < input.size(); at += read_size) {
      decoder.decode(std::string_view(input).substr(at, read_size), events);
      decoded += events.size();
      events.clear();
    }
    decoder.flush(events);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["events"] =
      benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecodeMixedInput)->ArgName("read")->Arg(7)->Arg(4096);

}  // namespace
