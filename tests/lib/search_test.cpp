// SPDX-License-Identifier: MIT
// Search patterns: smart case, matching the visible text, the marks, and the handle's matches.
#include "pattern.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "mark_cache.hpp"
#include "scrivel/pager.hpp"

namespace {

using scrivel::Mark;
using scrivel::Pattern;

// The scan steps over the character after a backslash, so \S+ has no capital, while \\S is an
// escaped backslash followed by a plain S, which counts. Capitals outside ASCII count too: U+00C4
// does, its small form U+00E4 does not. An empty pattern and a lone final backslash must both give
// false without reading past the end.
TEST(SmartCase, OnlyACapitalLetterThatNoBackslashEscapesMakesCaseCount) {
  const struct {
    const char* pattern;
    bool capital;
  } cases[] = {{"apple", false},    {"Apple", true},    {"\\S+", false}, {"\\\\S", true},
               {"\xc3\xa4", false}, {"\xc3\x84", true}, {"", false},     {"\\", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(scrivel::has_capital_letter(c.pattern), c.capital);
  }
}

TEST(PatternMarks, CoverTheMatchedCharactersOfTheLineAsStored) {
  const struct {
    const char* name;
    const char* pattern;
    std::string line;
    // Half-open byte ranges into the stored line, escape sequences included. In the colour row, a
    // is byte 0, the sequence takes bytes 1 to 5 and b is byte 6, so one mark {0, 7} spans all of
    // it. In the UTF-8 row, two characters of two bytes each after the a give {1, 5}.
    std::vector<std::pair<std::size_t, std::size_t>> marks;
  } cases[] = {
      {"every match", "ab", "ab xab", {{0, 2}, {4, 6}}},
      {"caseless without capitals", "ab", "AB", {{0, 2}}},
      {"case counts with one", "Ab", "ab Ab", {{3, 5}}},
      {"a colour sequence inside the match", "ab", "a\x1b[31mb", {{0, 7}}},
      {"sequences are never matched", "31", "\x1b[31mx", {}},
      {"empty matches mark nothing", "x*", "abc", {}},
      {"UTF-8 characters", "\xc3\xa4+", "a\xc3\xa4\xc3\xa4z", {{1, 5}}},
      {"invalid UTF-8 matches around",
       "b",
       "a\xff"
       "b",
       {{2, 3}}},
      {"adjacent matches join", "a", "aa", {{0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pattern = Pattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    std::vector<Mark> marks;
    pattern->marks_in(c.line, marks);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const Mark& m : marks) got.emplace_back(m.begin, m.end);
    EXPECT_EQ(got, c.marks);
    // A line can match and still have no marks: x* matches the empty text in "abc", so it is the
    // one row where the two answers differ.
    EXPECT_EQ(pattern->matches(c.line), !c.marks.empty() || std::string(c.pattern) == "x*");
  }
}

TEST(PatternCase, FollowsTheSearchCaseItIsCompiledWith) {
  using scrivel::SearchCase;
  const struct {
    SearchCase search_case;
    const char* pattern;
    bool caseless;
  } cases[] = {
      {SearchCase::Smart, "ab", true},      {SearchCase::Smart, "Ab", false},
      {SearchCase::Smart, "\\Sb", true},    {SearchCase::Sensitive, "ab", false},
      {SearchCase::Sensitive, "Ab", false}, {SearchCase::Caseless, "ab", true},
      {SearchCase::Caseless, "AB", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The same pattern stands in several rows, so a failure needs the case setting as well to tell
    // which row it was.
    SCOPED_TRACE(static_cast<int>(c.search_case));
    const auto pattern = Pattern::compile(c.pattern, c.search_case);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->caseless(), c.caseless);
    EXPECT_EQ(pattern->search_case(), c.search_case);
    // One text serves every row: "xaB" holds the letters a and B, which these patterns find only
    // if case is ignored. With \Sb under Smart, \S takes the a and b takes the B.
    EXPECT_EQ(pattern->matches("xaB"), c.caseless);
  }
}

TEST(PatternErrors, ComeBackAsPcreMessages) {
  const auto bad = Pattern::compile("a(");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "missing closing parenthesis");
  EXPECT_EQ(bad.error().kind, scrivel::ErrorKind::InvalidInput);
  EXPECT_FALSE(Pattern::compile("[z-a]").has_value());
}

TEST(FindMatchingLine, LooksOnlyAtTheRangeItIsGiven) {
  scrivel::Lines lines;
  for (const char* line : {"x", "a", "x", "a", "x"}) lines.append(line);
  const auto pattern = Pattern::compile("a");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 0, 5, false), 1u);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 2, 5, false), 3u);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 4, 5, false), std::nullopt);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 3, 0, true), 1u);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 1, 0, true), std::nullopt);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 99, 0, true), 3u);
}

TEST(FindMatchingLine, AStopEndsTheSearchWithNothingFound) {
  scrivel::Lines lines;
  for (int i = 0; i < 100; ++i) lines.append(i == 90 ? "a" : "x");
  const auto pattern = Pattern::compile("a");
  ASSERT_TRUE(pattern);
  int asked = 0;
  scrivel::SearchStop never = [&asked] { return ++asked, false; };
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 0, 100, false, &never), 90u);
  EXPECT_GT(asked, 0);
  scrivel::SearchStop now = [] { return true; };
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 0, 100, false, &now), std::nullopt);
  EXPECT_EQ(scrivel::find_matching_line(lines, *pattern, 100, 0, true, &now), std::nullopt);
}

TEST(HandleMatches, AreNoneWithoutAPattern) {
  scrivel::PagerHandle handle;
  // The line gives a search something to look through, so the empty result is due to the missing
  // pattern and not to missing content.
  handle.append("apple");
  EXPECT_EQ(handle.search_pattern(), "");
  EXPECT_TRUE(handle.search_matches(0, 10).empty());
}

}  // namespace

namespace {

// Two stores whose lines match at different places: where a window's marks begin shows which
// of its lines were matched again and which it took from the last window.
TEST(MarkCache, MatchesOnlyTheLinesTheLastWindowDidNotHold) {
  // A mark that begins at 1 was made from the first store, one that begins at 0 from the second.
  scrivel::Lines first, second;
  for (int i = 0; i < 6; ++i) {
    first.append("-a");
    second.append("a-");
  }
  const auto pattern = Pattern::compile("a");
  ASSERT_TRUE(pattern.has_value());
  const auto begins = [](std::span<const std::vector<Mark>> rows) {
    std::vector<std::size_t> found;
    // at(0) throws for a row without marks, so a line that was not matched at all fails the test
    // instead of being left out of the list.
    for (const auto& marks : rows) found.push_back(marks.at(0).begin);
    return found;
  };
  scrivel::MarkCache cache;
  EXPECT_EQ(begins(cache.window(first, 0, 3, *pattern)), (std::vector<std::size_t>{1, 1, 1}));
  // Lines 1 and 2 come from the last window; line 3 is matched in the store given.
  EXPECT_EQ(begins(cache.window(second, 1, 3, *pattern)), (std::vector<std::size_t>{1, 1, 0}));
  // Once forgotten, every line is matched again.
  cache.forget();
  // The same store and range as before now give 0 throughout. The cache does not notice by itself
  // that the lines behind it are others: forget() has to be called when kept marks no longer
  // apply.
  EXPECT_EQ(begins(cache.window(second, 1, 3, *pattern)), (std::vector<std::size_t>{0, 0, 0}));
}

}  // namespace
