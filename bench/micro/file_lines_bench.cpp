// SPDX-License-Identifier: MIT
// A large file's lines without holding the file: counting the lines of a 1 GB log of 10,000,000
// lines on 1 thread to all of them, the last screenful from the end, the first screenful, and a
// search for a pattern in no line; with the peak resident size of the process after each. The
// log is made once in a temporary directory ($TMPDIR, else /tmp) and kept there for later runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "file_lines.hpp"
#include "file_search.hpp"
#include "parallel_tasks.hpp"
#include "scrivel/base/system_io.hpp"

namespace {

constexpr std::uint64_t kLines = 10'000'000;
constexpr std::size_t kLineBytes = 100;  // with its line feed
constexpr std::uint64_t kSize = kLines * kLineBytes;
constexpr std::size_t kScreen = 24;

// A log line of kLineBytes bytes: a time, a host, a process, and a message that changes.
std::string log_line(std::uint64_t n) {
  std::string line = fmt::format(
      "2027-01-05T{:02}:{:02}:{:02}.{:06}Z host-{:02} api[{:5}]: request {:010} handled in {} ms "
      "status=200",
      n / 3'600'000 % 24, n / 60'000 % 60, n / 1000 % 60, n % 1'000'000, n % 16, 1000 + n % 9000, n,
      n % 977);
  line.resize(kLineBytes - 1, ' ');
  line += '\n';
  return line;
}

// The log's path, made when it is not there whole.
const std::string& log_path() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string made = fmt::format("{}/scrivel-bench-{}-lines.log", dir ? dir : "/tmp", kLines);
    struct stat status {};
    if (::stat(made.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) == kSize) {
      return made;
    }
    const std::string partial = made + ".part";
    scrivel::Descriptor out(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) std::abort();
    std::string block;
    for (std::uint64_t n = 0; n < kLines; ++n) {
      block += log_line(n);
      if (block.size() >= (4u << 20) || n + 1 == kLines) {
        if (!scrivel::write_all(out.get(), block)) std::abort();
        block.clear();
      }
    }
    if (::rename(partial.c_str(), made.c_str()) != 0) std::abort();
    return made;
  }();
  return path;
}

scrivel::FileLines open_log() {
  scrivel::Descriptor fd(::open(log_path().c_str(), O_RDONLY | O_CLOEXEC));
  auto file = scrivel::FileLines::open(std::move(fd));
  if (!file) std::abort();
  return std::move(*file);
}

unsigned threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? scrivel::usable_cpus() : static_cast<unsigned>(state.range(0));
}

void report(benchmark::State& state, unsigned threads, bool bytes) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["threads"] = threads;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (bytes) state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_FileCountLines(benchmark::State& state) {
  (void)log_path();
  const unsigned threads = threads_of(state);
  for (auto _ : state) {
    auto file = open_log();
    const auto count = file.count_lines({threads});
    if (!count || *count != kLines) state.SkipWithError("wrong count");
  }
  report(state, threads, true);
}

void BM_FileTail(benchmark::State& state) {
  (void)log_path();
  for (auto _ : state) {
    auto file = open_log();
    auto line = file.last();
    for (std::size_t i = 1; line && *line && i < kScreen; ++i) {
      benchmark::DoNotOptimize(file.read((*line)->start)->text.data());
      line = file.previous(**line);
    }
    if (!line || !*line) state.SkipWithError("no screenful at the end");
  }
  report(state, 1, false);
}

void BM_FileFirstPage(benchmark::State& state) {
  (void)log_path();
  for (auto _ : state) {
    auto file = open_log();
    std::optional<scrivel::LinePlace> line = file.first();
    for (std::size_t i = 0; line && i < kScreen; ++i) {
      benchmark::DoNotOptimize(file.read(line->start)->text.data());
      line = *file.next(*line);
    }
  }
  report(state, 1, false);
}

void BM_FileSearchAbsent(benchmark::State& state) {
  (void)log_path();
  const unsigned threads = threads_of(state);
  auto pattern = scrivel::Pattern::compile("zqxjv");
  if (!pattern) std::abort();
  for (auto _ : state) {
    auto file = open_log();
    const auto found =
        scrivel::find_in_file(file.fd(), file.size(), *pattern, 0, file.size(), false, {threads});
    if (!found || *found) state.SkipWithError("found what is not there");
  }
  report(state, threads, true);
}

// What the pager does on a large file with line numbers off and on: the end, the count, a search.
void BM_FileEndCountSearch(benchmark::State& state) {
  (void)log_path();
  auto pattern = scrivel::Pattern::compile("zqxjv");
  if (!pattern) std::abort();
  for (auto _ : state) {
    auto file = open_log();
    benchmark::DoNotOptimize(file.last());
    if (file.count_lines() != kLines) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(
        scrivel::find_in_file(file.fd(), file.size(), *pattern, 0, file.size(), false));
  }
  report(state, scrivel::usable_cpus(), false);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  for (const int threads : {1, 2, 4, 8}) b->Arg(threads);
  b->Arg(0);  // every CPU this process may use
}

BENCHMARK(BM_FileCountLines)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileTail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileSearchAbsent)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileEndCountSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
