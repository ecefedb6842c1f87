// SPDX-License-Identifier: MIT
// Fuzz target for cache entries. Any payload behind a sound header (the right key, size and
// checksum, so the payload decoder itself is reached) is refused or gives runs that fit the
// line count and this run's formats; and runs built from the input read back as they were.
#define XXH_INLINE_ALL
#include <fuzzer/FuzzedDataProvider.h>
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "entry.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const std::vector<tinct::FormatName> kFormats = {
    {}, {"C", "Normal Text"}, {"C", "Keyword"}, {"Doxygen", "Comment"}, {"C", "String"}};

void put_fixed(std::string& out, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The header encode_entry writes, around any payload.
std::string with_header(const tinct::CacheKey& key, std::string_view payload) {
  std::string entry = "tinctrun";
  put_fixed(entry, tinct::kEntryVersion, 4);
  entry.append(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
  put_fixed(entry, payload.size(), 8);
  put_fixed(entry, XXH3_64bits(payload.data(), payload.size()), 8);
  entry += payload;
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const tinct::CacheKey key{};
  const auto lines = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  if (input.ConsumeBool()) {
    const std::string payload = input.ConsumeRemainingBytesAsString();
    const auto runs = tinct::decode_entry(with_header(key, payload), key, kFormats, lines);
    if (!runs) return 0;
    check(runs->lines() == lines);
    for (const auto& run : runs->runs) {
      check(run.format < kFormats.size());
      check(std::uint64_t{run.offset} + run.length <= UINT32_MAX);
    }
    return 0;
  }

  // Runs in order, without overlaps, as the highlighter reports them.
  tinct::FileRuns runs;
  for (std::size_t line = 0; line < lines; ++line) {
    std::vector<tinct::Run> line_runs(input.ConsumeIntegralInRange<std::size_t>(0, 8));
    std::uint32_t end = 0;
    for (auto& run : line_runs) {
      run.offset = end + input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
      run.length = input.ConsumeIntegralInRange<std::uint32_t>(0, 100000);
      run.format = input.ConsumeIntegralInRange<std::uint16_t>(0, kFormats.size() - 1);
      end = run.offset + run.length;
    }
    runs.add_line(line_runs);
  }
  const auto back =
      tinct::decode_entry(tinct::encode_entry(key, runs, kFormats), key, kFormats, lines);
  check(back.has_value() && back->starts == runs.starts && back->runs.size() == runs.runs.size());
  for (std::size_t i = 0; i < runs.runs.size(); ++i) {
    const auto &a = runs.runs[i], &b = back->runs[i];
    check(a.offset == b.offset && a.length == b.length && a.format == b.format);
  }
  return 0;
}
