// SPDX-License-Identifier: MIT
// Fuzz target for cache entries. Any payload behind a sound header (the right key, sizes and
// checksum, so the payload decoder itself is reached) is refused or gives runs that fit the
// line count and the entry's own styles, which hold SGR sequences and nothing else; and runs built
// from the input read back as they were, each in its format's style.
#define XXH_INLINE_ALL
#include <fuzzer/FuzzedDataProvider.h>
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cache_entry.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const tinct::Styles& styles() {
  static const tinct::Styles styles = [] {
    tinct::Styles made;
    made.formats = {"\x1b[0m", "\x1b[0;1m", "\x1b[0;3m", "\x1b[0;38;5;1m", "\x1b[0;4m"};
    made.gutter = "\x1b[0;38;5;244m";
    return made;
  }();
  return styles;
}

void put_fixed(std::string& out, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The header the encoder writes, around any payload whose lines take `lines_size` bytes.
std::string with_header(const tinct::CacheKey& key, std::string_view payload,
                        std::uint64_t lines_size) {
  std::string entry = "tinctrun";
  put_fixed(entry, tinct::kEntryVersion, 4);
  entry.append(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
  put_fixed(entry, payload.size(), 8);
  put_fixed(entry, XXH3_64bits(payload.data(), payload.size()), 8);
  put_fixed(entry, lines_size, 8);
  entry += payload;
  return entry;
}

// Whether `style` is SGR sequences one after another, and nothing else.
bool sgr_only(std::string_view style) {
  while (!style.empty()) {
    const auto end = style.find_first_not_of("0123456789;", 2);
    if (!style.starts_with("\x1b[") || end == std::string_view::npos || style[end] != 'm') {
      return false;
    }
    style.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const tinct::CacheKey key{};
  const auto lines = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  if (input.ConsumeBool()) {
    const auto lines_size = input.ConsumeIntegralInRange<std::uint64_t>(0, size);
    const std::string payload = input.ConsumeRemainingBytesAsString();
    const auto file = tinct::decode_entry(with_header(key, payload, lines_size), key, lines);
    if (!file) return 0;
    check(file->runs.lines() == lines);
    const auto& got = file->styles;
    for (const auto& style : {got.gutter, got.control, got.bold, got.end_bold, got.reset}) {
      check(sgr_only(style));
    }
    for (const auto& style : got.formats) check(sgr_only(style));
    for (const auto& run : file->runs.runs) {
      check(run.format < file->styles.formats.size());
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
      run.format = input.ConsumeIntegralInRange<std::uint16_t>(0, styles().formats.size() - 1);
      end = run.offset + run.length;
    }
    runs.add_line(line_runs);
  }
  const auto back = tinct::decode_entry(tinct::encode_entry(key, runs, styles()), key, lines);
  check(back.has_value() && back->runs.starts == runs.starts &&
        back->runs.runs.size() == runs.runs.size() && back->styles.gutter == styles().gutter);
  for (std::size_t i = 0; i < runs.runs.size(); ++i) {
    const auto &a = runs.runs[i], &b = back->runs.runs[i];
    check(a.offset == b.offset && a.length == b.length &&
          back->styles.formats.at(b.format) == styles().formats.at(a.format));
  }
  return 0;
}
