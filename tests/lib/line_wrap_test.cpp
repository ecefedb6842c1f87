// SPDX-License-Identifier: MIT
// Wrapping a line: exact rows for the cases the rules name, then random lines of every kind of
// character at widths 1 to 120 against a reference that wraps by measuring each candidate row
// whole with display_width; rows walked forward and back.
#include "line_wrap.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "line_cut.hpp"

namespace scrivel {
namespace {

std::vector<std::string> rows_of(std::string_view line, std::uint16_t width) {
  std::vector<std::size_t> starts;
  row_starts(line, width, starts);
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
    rows.emplace_back(line.substr(starts[i], end - starts[i]));
  }
  return rows;
}

TEST(LineWrap, RowsForEachRule) {
  struct Case {
    const char* name;
    std::string line;
    std::uint16_t width;
    std::vector<std::string> rows;
  };
  const std::string link = "\x1b]8;;https://example.org/\x1b\\";
  const Case cases[] = {
      {"an empty line is one empty row", "", 5, {""}},
      {"a line that fits", "abc", 3, {"abc"}},
      {"cut at the width", "abcdefg", 3, {"abc", "def", "g"}},
      {"a width of 0 counts as 1", "ab", 0, {"a", "b"}},
      {"a wide character that does not fit starts the next row", "ab\u754c", 3, {"ab", "\u754c"}},
      {"a wide character fills a one-column row alone",
       "\u754c\u754ca",
       1,
       {"\u754c", "\u754c", "a"}},
      {"a combining mark stays with its character", "abc\u0301d", 3, {"abc\u0301", "d"}},
      {"a zero-width joiner stays", "ab\u200d", 2, {"ab\u200d"}},
      {"an escape sequence goes with what follows", "abc\x1b[31md", 3, {"abc", "\x1b[31md"}},
      {"escape sequences at the end stay on the last row", "abc\x1b[0m", 3, {"abc\x1b[0m"}},
      {"a combining mark after a sequence pulls the sequence along",
       "abc\x1b[1m\u0301d",
       3,
       {"abc\x1b[1m\u0301", "d"}},
      {"a line of escape sequences alone", "\x1b[31m\x1b[0m", 4, {"\x1b[31m\x1b[0m"}},
      {"a link goes with its text", "ab" + link + "cd", 2, {"ab", link + "cd"}},
      {"an open string at the end", "ab\x1b]0;title", 1, {"a", "b\x1b]0;title"}},
      {"a tab goes to the next multiple of 8", "a\tb", 9, {"a\tb"}},
      {"a character after a tab that fills the width", "a\tbc", 9, {"a\tb", "c"}},
      {"tab stops count from the row's start", "abcdefghij\tX", 10, {"abcdefghij", "\tX"}},
      {"a tab past the edge ends its row", "abcdefghi\tX", 10, {"abcdefghi\t", "X"}},
      {"a tab in a row narrower than a tab stop", "\t\ta", 4, {"\t", "\t", "a"}},
      {"invalid bytes take a column each",
       "a\xff\xfe"
       "b",
       2,
       {"a\xff",
        "\xfe"
        "b"}},
      {"controls take no column", "ab\rc", 2, {"ab\r", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(c.line, c.width), c.rows);
    EXPECT_EQ(row_count(c.line, c.width), c.rows.size());
  }
}

// The reference: a row takes the next token while the row with it measures no more than the
// width; a tab also while the row before it measures less; escape sequences and characters of
// no width never end a row; the first character of a row is always taken.
std::vector<std::size_t> reference_starts(std::string_view line, std::uint16_t width) {
  const std::uint64_t columns = std::max<std::uint16_t>(width, 1);
  std::vector<std::size_t> starts{0};
  std::size_t row = 0;
  std::size_t taken = 0;  // past the last token taken
  bool any = false;       // a token with columns taken into the row
  for (std::size_t at = 0; at < line.size();) {
    const Token token = next_token(line, at);
    const bool visible =
        token.kind == TokenKind::Tab || (token.kind == TokenKind::Text && token.width > 0);
    if (visible && any) {
      const std::string_view with = line.substr(row, token.end - row);
      const std::string_view before = line.substr(row, at - row);
      const bool fits = display_width(with) <= columns ||
                        (token.kind == TokenKind::Tab && display_width(before) < columns);
      if (!fits) {
        starts.push_back(taken);
        row = taken;
        any = false;
      }
    }
    if (token.kind != TokenKind::Escape) taken = token.end;
    any = any || visible;
    at = token.end;
  }
  return starts;
}

// A random line of ASCII words, tabs, wide characters, combining marks, emoji with and without
// joiners, invalid UTF-8, controls, SGR sequences and links.
std::string random_line(std::mt19937& random) {
  static const char* const kPieces[] = {
      "word",
      " ",
      "\t",
      "\u754c",
      "\u0301",
      "\U0001F600",
      "\U0001F469\u200d\U0001F4BB",
      "\xff",
      "\xe4\xb8",
      "\r",
      "\b",
      "\x1b[31m",
      "\x1b[0m",
      "\x1b[38;5;208;1m",
      "\x1b]8;;http://x\x1b\\",
      "\x1b]8;;\a",
      "a",
      "\u00e9",
      "e\u0301",
      "\x7f",
  };
  std::string line;
  const std::size_t pieces = random() % 60;
  for (std::size_t i = 0; i < pieces; ++i) line += kPieces[random() % std::size(kPieces)];
  if (random() % 20 == 0) line += "\x1b]0;left open";
  return line;
}

TEST(LineWrap, RandomLinesAtEveryWidthAgainstTheReference) {
  std::mt19937 random(34);
  RowStartCache cache;
  for (int n = 0; n < 400; ++n) {
    const std::string line = random_line(random);
    for (std::uint16_t width = 1; width <= 120; width += (width < 20 ? 1 : 7)) {
      SCOPED_TRACE(::testing::Message() << "line " << n << " at width " << width << ": "
                                        << ::testing::PrintToString(line));
      std::vector<std::size_t> starts;
      row_starts(line, width, starts);
      ASSERT_EQ(starts, reference_starts(line, width));
      ASSERT_EQ(row_count(line, width), starts.size());

      std::string joined;
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = row_end(line, starts[i], width);
        ASSERT_EQ(end, i + 1 < starts.size() ? starts[i + 1] : line.size());
        const std::string_view row = std::string_view(line).substr(starts[i], end - starts[i]);
        joined += row;
        if (!line.empty()) {
          ASSERT_FALSE(row.empty());
        }
        // It fits, unless it ends in a tab cut by the edge or is one character wider than all.
        if (display_width(row) > width) {
          std::size_t visible = 0;
          TokenKind last = TokenKind::Escape;
          for (std::size_t at = 0; at < row.size();) {
            const Token token = next_token(row, at);
            if (token.kind == TokenKind::Tab || token.width > 0) {
              ++visible;
              last = token.kind;
            }
            at = token.end;
          }
          ASSERT_TRUE(last == TokenKind::Tab || visible == 1) << "row " << i;
        }
      }
      ASSERT_EQ(joined, line);

      // Backward from each row start, and from inside each row, the row before.
      for (std::size_t i = starts.size(); i-- > 0;) {
        const auto before = cache.previous_row_start(n, line, width, starts[i]);
        ASSERT_EQ(before, i == 0 ? std::nullopt : std::optional(starts[i - 1]));
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
        if (end > starts[i] + 1) {
          EXPECT_EQ(row_holding(starts, end - 1), i);
        }
      }
    }
  }
}

TEST(LineWrap, ALongLineInOnePass) {
  std::string line;
  for (int i = 0; i < 36'000; ++i)
    line += i % 10 == 0 ? "\x1b[3" + std::to_string(i % 8) + "m" : "word \u754c ";
  ASSERT_GT(line.size(), 300'000u);
  std::vector<std::size_t> starts;
  row_starts(line, 80, starts);
  EXPECT_EQ(row_count(line, 80), starts.size());
  EXPECT_EQ(starts, reference_starts(line, 80)) << "rows from the start";
  RowStartCache cache;
  std::size_t walked = 0;
  for (auto before = cache.previous_row_start(1, line, 80, line.size()); before;
       before = cache.previous_row_start(1, line, 80, *before)) {
    ++walked;
  }
  EXPECT_EQ(walked, starts.size() - 1);
}

TEST(LineWrap, TheCacheKnowsALineByKeySizeAndWidth) {
  RowStartCache cache;
  EXPECT_EQ(cache.starts(1, "abcdef", 2).size(), 3u);
  EXPECT_EQ(cache.starts(1, "abcdef", 3).size(), 2u);
  EXPECT_EQ(cache.starts(1, "abcdefg", 3).size(), 3u);
  for (std::uint64_t key = 2; key < 10; ++key) EXPECT_EQ(cache.starts(key, "ab", 1).size(), 2u);
  EXPECT_EQ(cache.starts(1, "abcdef", 2).size(), 3u);
  cache.clear();
  EXPECT_EQ(cache.starts(1, "abcd", 2).size(), 2u);
}

}  // namespace
}  // namespace scrivel
