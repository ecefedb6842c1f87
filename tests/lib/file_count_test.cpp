// SPDX-License-Identifier: MIT
// Counting a file's matching lines: every stretch and every split of it into chunks and threads
// against the pattern tried on each line of the plain split, the lines before a byte among
// them, and a display form counted as it is shown.
#include "file_count.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory_file.hpp"

namespace scrivel {
namespace {

using testing::memory_file;
using testing::plain_split;

LinesCounted expected_count(const std::vector<testing::SplitLine>& lines, const Pattern& pattern,
                            std::uint64_t begin, std::uint64_t end, std::uint64_t before) {
  LinesCounted count;
  for (const auto& line : lines) {
    if (line.start < begin || line.start >= end || !pattern.matches(line.text)) continue;
    ++count.lines;
    if (line.start < before) ++count.before;
  }
  return count;
}

// Lines of a few words, "needle" in some, colours around words, CR LF, empty lines, a long line
// and a last line without its line feed.
std::string haystack(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    const int words = static_cast<int>(random() % 5);
    for (int w = 0; w < words; ++w) {
      if (random() % 4 == 0) bytes += "\x1b[31m";
      bytes += random() % 5 == 0 ? "needle" : "hay";
      if (random() % 4 == 0) bytes += "\x1b[0m";
      bytes += ' ';
    }
    if (random() % 7 == 0) bytes += '\r';
    if (i == 150) bytes += std::string(3000, 'L') + "needle";
    bytes += '\n';
  }
  return bytes + "needle at the end";
}

TEST(FileCount, EveryStretchAndSplitCountsWhatEachLineSays) {
  const std::string bytes = haystack(7);
  const auto file = memory_file(bytes);
  ASSERT_TRUE(file);
  const auto lines = plain_split(bytes);
  const auto pattern = Pattern::compile("needle");
  ASSERT_TRUE(pattern);
  const std::uint64_t size = bytes.size();
  const struct {
    const char* name;
    std::uint64_t chunk;
    unsigned threads;
  } splits[] = {
      {"one chunk, one thread", size, 1},
      {"chunks of a byte", 1, 3},
      {"chunks of 97 bytes on four threads", 97, 4},
      {"chunks of 4 KiB on two threads", 4096, 2},
  };
  std::mt19937 random(11);
  for (const auto& split : splits) {
    SCOPED_TRACE(split.name);
    for (int round = 0; round < 12; ++round) {
      std::uint64_t begin = random() % size, end = random() % (size + 1);
      if (round == 0) begin = 0, end = size;
      if (begin > end) std::swap(begin, end);
      const std::uint64_t before = random() % (size + 1);
      SCOPED_TRACE(::testing::Message() << "[" << begin << ", " << end << ") before " << before);
      const auto counted =
          count_in_file(file.get(), size, *pattern, begin, end, before, split.threads, split.chunk);
      ASSERT_TRUE(counted);
      EXPECT_EQ(*counted, expected_count(lines, *pattern, begin, end, before));
    }
  }
  const auto whole = count_in_file(file.get(), size, *pattern, 0, size, 0, 4, 512);
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->lines, 20u);
}

TEST(FileCount, AFormIsCountedAsItIsShownAndAnEmptyStretchCountsNothing) {
  const std::string bytes = "a\x01needle\nplain\nn\x01\x01needle\n";
  const auto file = memory_file(bytes);
  ASSERT_TRUE(file);
  const auto pattern = Pattern::compile("\\^Aneedle");
  ASSERT_TRUE(pattern);
  const SharedDisplayLine carets = [](std::string_view line, std::string& scratch) {
    scratch.clear();
    for (const char c : line) scratch += c == '\x01' ? std::string("^A") : std::string(1, c);
    return std::string_view(scratch);
  };
  const std::uint64_t size = bytes.size();
  const auto raw = count_in_file(file.get(), size, *pattern, 0, size, size, 2, 8);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->lines, 0u);
  const auto shown = count_in_file(file.get(), size, *pattern, 0, size, 12, 2, 8, carets);
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, (LinesCounted{.lines = 2, .before = 1}));
  const auto none = count_in_file(file.get(), size, *pattern, 5, 5, 0, 2, 8, carets);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, LinesCounted{});
}

}  // namespace
}  // namespace scrivel
