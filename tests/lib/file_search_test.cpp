// SPDX-License-Identifier: MIT
// Searching a file: forward and backward from every line, with and without a match, with the
// nearby stretch, the chunks and the buffers small enough that matches fall on every border,
// against the pattern tried on each line of the plain split; the line reader alone; and a stop.
#include "file_search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory_file.hpp"

namespace scrivel {
namespace {

using testing::memory_file;
using testing::plain_split;

// The first (or last) line of the split that starts in [begin, end) and matches.
std::optional<std::uint64_t> expected_match(const std::vector<testing::SplitLine>& lines,
                                            const Pattern& pattern, std::uint64_t begin,
                                            std::uint64_t end, bool backward) {
  std::optional<std::uint64_t> found;
  for (const auto& line : lines) {
    if (line.start < begin || line.start >= end || !pattern.matches(line.text)) continue;
    found = line.start;
    if (!backward) break;
  }
  return found;
}

// Lines with a word now and then, colours around some words, CR LF, empty lines and one long
// line; "needle" is in a few of them.
std::string haystack(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    const int words = static_cast<int>(random() % 6);
    for (int w = 0; w < words; ++w) {
      if (random() % 4 == 0) bytes += "\x1b[31m";
      bytes += random() % 40 == 0 ? "needle" : "hay";
      if (random() % 4 == 0) bytes += "\x1b[0m";
      bytes += ' ';
    }
    if (random() % 7 == 0) bytes += '\r';
    if (i == 200) bytes += std::string(5000, 'L') + "needle";
    bytes += '\n';
  }
  return bytes;
}

struct Layout {
  const char* name;
  SearchLayout layout;
  unsigned threads;
};

TEST(FileSearch, FindsTheNearestMatchingLineInEitherDirection) {
  const Layout layouts[] = {
      {"defaults", {}, 0},
      {"all nearby, one thread", {1 << 30, 1 << 30, 16, 1}, 1},
      {"small chunks, two threads", {1, 37, 16, 1}, 2},
      {"tiny chunks, four threads", {50, 5, 8, 1}, 4},
      {"chunks of a few lines, eight threads", {200, 300, 64, 1}, 8},
  };
  const char* patterns[] = {"needle", "^hay $", "e\\s*$", "absent", "^$", "needle$"};
  const std::string bytes = haystack(1);
  const auto lines = plain_split(bytes);
  const auto file = memory_file(bytes);
  for (const char* text : patterns) {
    const auto pattern = Pattern::compile(text);
    ASSERT_TRUE(pattern);
    for (const Layout& layout : layouts) {
      for (const bool backward : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << text << ", " << layout.name << (backward ? ", backward" : ", forward"));
        for (std::size_t i = 0; i <= lines.size(); i += 7) {
          const std::uint64_t from = i < lines.size() ? lines[i].start : bytes.size();
          const std::uint64_t begin = backward ? 0 : from;
          const std::uint64_t end = backward ? from : bytes.size();
          const auto found = find_in_file(file.get(), bytes.size(), *pattern, begin, end, backward,
                                          {layout.threads}, layout.layout);
          ASSERT_TRUE(found);
          ASSERT_EQ(*found, expected_match(lines, *pattern, begin, end, backward)) << "from " << i;
        }
      }
    }
  }
}

TEST(FileSearch, ARangeThatStartsInsideALineBeginsAtTheNextLine) {
  const std::string bytes = "needle one\nneedle two\nthree\n";
  const auto file = memory_file(bytes);
  const auto pattern = Pattern::compile("needle");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 3, bytes.size(), false), 11u);
  EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 12, bytes.size(), false),
            std::nullopt);
  EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 0, 11, true), 0u);
  EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 0, 12, true), 11u);
}

// A line is matched on its first `longest` bytes, as many as the view shows: a match past them is
// none, and the rest of the line is passed over, on one thread or several, in either direction.
TEST(FileSearch, ALineIsMatchedOnlyAsFarAsItIsShown) {
  const std::string bytes = std::string(300, 'L') + "needle\n" + "hay\n" + std::string(90, 'L') +
                            "needle\n" + std::string(5000, 'L') + "\n";
  const auto file = memory_file(bytes);
  const auto pattern = Pattern::compile("needle");
  ASSERT_TRUE(pattern);
  const std::uint64_t shown_match = 307 + 4;
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const SearchLayout small{
        .nearby = 64, .chunk = 128, .buffer = 16, .bytes_per_thread = 1, .longest = 100};
    for (const bool backward : {false, true}) {
      EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 0, bytes.size(), backward,
                             {threads}, small),
                shown_match);
    }
    EXPECT_EQ(
        find_in_file(file.get(), bytes.size(), *pattern, 0, shown_match, false, {threads}, small),
        std::nullopt);
  }
}

// Each line's form is "<N>" for a line of N bytes: a match that the bytes alone never give.
TEST(FileSearch, WithAFormTheFormOfEachLineIsMatchedOnEveryThread) {
  std::string bytes;
  for (int i = 0; i < 20'000; ++i) bytes += i == 15'000 ? "hay, hay, hay\n" : "hay\n";
  const auto file = memory_file(bytes);
  const auto pattern = Pattern::compile("<13>");
  ASSERT_TRUE(pattern);
  const SharedDisplayLine form = [](std::string_view line, std::string& scratch) {
    scratch = "<" + std::to_string(line.size()) + ">";
    return std::string_view(scratch);
  };
  const std::uint64_t match = 15'000 * 4;
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const SearchLayout small{4096, 8192, 64, 1};
    EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 0, bytes.size(), false, {threads},
                           small, form),
              match);
    EXPECT_EQ(find_in_file(file.get(), bytes.size(), *pattern, 0, bytes.size(), true, {threads},
                           small, form),
              match);
    EXPECT_EQ(
        find_in_file(file.get(), bytes.size(), *pattern, 0, bytes.size(), false, {threads}, small),
        std::nullopt)
        << "without the form, the bytes are matched";
  }
}

TEST(FileSearch, AStopEndsTheSearchWithAnInterruptedError) {
  std::string bytes;
  for (int i = 0; i < 100'000; ++i) bytes += "a line of hay\n";
  const auto file = memory_file(bytes);
  const auto pattern = Pattern::compile("needle");
  ASSERT_TRUE(pattern);
  for (const unsigned threads : {1u, 4u}) {
    for (const int stop_after : {1, 50, 2000}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, stop after " << stop_after);
      int asked = 0;
      WorkStop stop = [&] { return ++asked >= stop_after; };
      const auto found = find_in_file(file.get(), bytes.size(), *pattern, 0, bytes.size(), false,
                                      {threads, &stop}, {4096, 65536, 4096, 1});
      // Only the calling thread asks the stop: helpers may search everything before it has
      // been asked enough, and then nothing is found; one thread alone always stops.
      if (threads == 1) {
        ASSERT_FALSE(found);
      }
      if (!found) {
        EXPECT_EQ(found.error().kind, ErrorKind::Interrupted);
        EXPECT_EQ(asked, stop_after);
      } else {
        EXPECT_EQ(*found, std::nullopt);
        EXPECT_LE(asked, stop_after);
      }
    }
  }
}

TEST(FileSearch, TheLineReaderSplitsAsTheLineRuleDoesFromAnyOffset) {
  const std::string bytes = "ab\r\n\n" + std::string(100, 'x') + "\r\ncd\r";
  const auto lines = plain_split(bytes);
  const auto file = memory_file(bytes);
  for (const std::size_t buffer : {1, 3, 16, 4096}) {
    for (std::uint64_t offset = 0; offset <= bytes.size(); ++offset) {
      SCOPED_TRACE(::testing::Message() << "buffer " << buffer << ", from " << offset);
      LineReader reader(file.get(), bytes.size(), buffer);
      ASSERT_TRUE(reader.seek(offset));
      for (const auto& line : lines) {
        if (line.start < offset) continue;
        const auto read = reader.next();
        ASSERT_TRUE(read && *read);
        EXPECT_EQ((*read)->start, line.start);
        EXPECT_EQ((*read)->text, line.text);
      }
      const auto end = reader.next();
      ASSERT_TRUE(end);
      EXPECT_FALSE(*end);
    }
  }
}

}  // namespace
}  // namespace scrivel
