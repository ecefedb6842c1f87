// SPDX-License-Identifier: MIT
// The filter's pass over a file: with chunks and buffers small enough that lines fall on every
// border and on several threads, against the pattern tried on each line of the plain split;
// resumed after the file grows, its last line without a line feed decided again; and stopped.
#include "file_filter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory_file.hpp"

namespace scrivel {
namespace {

using testing::memory_file;
using testing::plain_split;

// Lines of a few words, "keep" in some of them, CR LF now and then, empty lines, one long line.
std::string lines_of_words(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const int words = static_cast<int>(random() % 5);
    for (int w = 0; w < words; ++w) bytes += random() % 5 == 0 ? "keep " : "drop ";
    if (i == count / 2) bytes += std::string(3000, 'L') + " keep";
    if (random() % 7 == 0) bytes += '\r';
    bytes += '\n';
  }
  return bytes;
}

std::vector<std::uint64_t> expected_starts(std::string_view bytes, const Pattern& pattern,
                                           bool invert) {
  std::vector<std::uint64_t> starts;
  for (const auto& line : plain_split(bytes)) {
    if (pattern.matches(line.text) != invert) starts.push_back(line.start);
  }
  return starts;
}

std::vector<std::uint64_t> shown(const FileFilter& filter) {
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < filter.count(); ++i) starts.push_back(filter[i]);
  return starts;
}

std::optional<std::uint64_t> unterminated(std::string_view bytes) {
  if (bytes.empty() || bytes.back() == '\n') return std::nullopt;
  return plain_split(bytes).back().start;
}

FileFilter made(std::string_view pattern, bool invert) {
  auto compiled = Pattern::compile(pattern);
  EXPECT_TRUE(compiled.has_value());
  return FileFilter(std::move(*compiled), invert);
}

TEST(FileFilter, ShowsTheLinesThePatternMatchesOrDoesNotOnEveryLayout) {
  const std::string bytes = lines_of_words(7, 600);
  const auto file = memory_file(bytes);
  struct Case {
    const char* name;
    FilterLayout layout;
    unsigned threads;
  };
  const Case cases[] = {
      {"defaults", {}, 0},
      {"one-byte chunks", {.chunk = 1, .buffer = 16}, 3},
      {"chunks inside lines", {.chunk = 37, .buffer = 16}, 4},
      {"chunks past the long line", {.chunk = 1000, .buffer = 64}, 2},
  };
  for (const Case& c : cases) {
    for (const bool invert : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (invert ? ", inverted" : ""));
      FileFilter filter = made("keep", invert);
      ASSERT_TRUE(filter.pass(file.get(), bytes.size(), std::nullopt, {}, {.threads = c.threads},
                              {}, c.layout));
      EXPECT_TRUE(filter.complete(bytes.size()));
      EXPECT_EQ(shown(filter), expected_starts(bytes, filter.pattern(), invert));
      EXPECT_EQ(filter.first_from(0), 0u);
      if (filter.count() > 1) {
        EXPECT_EQ(filter.first_from(filter[0] + 1), 1u);
      }
      EXPECT_EQ(filter.first_from(bytes.size()), filter.count());
    }
  }
}

// The file grows twice: the pass goes on from where it ended, and a last line without a line
// feed is shown or not as it reads now.
TEST(FileFilter, APassGoesOnWhenTheFileGrows) {
  std::string bytes = "keep 1\ndrop\nkeep 2\nke";
  const auto file = memory_file(bytes);
  FileFilter filter = made("keep", false);
  const FilterLayout small{.chunk = 5, .buffer = 16};
  const auto pass = [&] {
    return filter.pass(file.get(), bytes.size(), unterminated(bytes), {}, {.threads = 2}, {},
                       small);
  };
  ASSERT_TRUE(pass());
  EXPECT_EQ(shown(filter), (std::vector<std::uint64_t>{0, 12}));
  for (const std::string more : {"ep 3", "\ndrop\nkeep 4\n", "drop"}) {
    SCOPED_TRACE(more);
    bytes += more;
    ASSERT_TRUE(write_all(file.get(), more));
    EXPECT_FALSE(filter.complete(bytes.size()));
    ASSERT_TRUE(pass());
    EXPECT_TRUE(filter.complete(bytes.size()));
    EXPECT_EQ(shown(filter), expected_starts(bytes, filter.pattern(), false));
  }
  filter.forget();
  EXPECT_EQ(filter.count(), 0u);
  EXPECT_FALSE(filter.complete(bytes.size()));
}

// A stop ends the pass with the lines found before it, in order, and no pass goes on after it.
TEST(FileFilter, AStopKeepsTheLinesFoundBeforeIt) {
  const std::string bytes = lines_of_words(11, 3000);
  const auto file = memory_file(bytes);
  FileFilter filter = made("keep", false);
  int asked = 0;
  WorkStop stop = [&asked] { return ++asked > 40; };
  const auto passed = filter.pass(file.get(), bytes.size(), std::nullopt, {},
                                  {.threads = 1, .stop = &stop}, {}, {.chunk = 512, .buffer = 64});
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error().kind, ErrorKind::Interrupted);
  EXPECT_TRUE(filter.stopped());
  EXPECT_TRUE(filter.complete(bytes.size()));
  const auto all = expected_starts(bytes, filter.pattern(), false);
  const auto found = shown(filter);
  ASSERT_GT(found.size(), 0u);
  ASSERT_LT(found.size(), all.size());
  EXPECT_TRUE(std::equal(found.begin(), found.end(), all.begin()));
  EXPECT_LT(filter.percent(bytes.size()), 100u);
}

// A line longer than the bytes matched is matched on its first bytes alone, and the rest of it
// passed over: a word past them does not count, the lines after it are decided.
TEST(FileFilter, ALineLongerThanTheBytesMatchedIsPassedOver) {
  std::string bytes = "keep 1\n" + std::string(2000, 'x') + " keep\nkeep 2\n";
  const auto file = memory_file(bytes);
  FileFilter filter = made("keep", false);
  ASSERT_TRUE(filter.pass(file.get(), bytes.size(), std::nullopt, {}, {.threads = 2}, {},
                          {.chunk = 100, .buffer = 16, .longest = 64}));
  EXPECT_EQ(shown(filter), (std::vector<std::uint64_t>{0, bytes.size() - 7}));
}

}  // namespace
}  // namespace scrivel
