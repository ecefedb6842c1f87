// SPDX-License-Identifier: MIT
// The content in the host's lines as the search, the position message and the place see it:
// the text after each row's gutter, one line over its rows, the marks carried back to the rows.
#include "line_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pager_state.hpp"
#include "places.hpp"
#include "position.hpp"
#include "scrivel/pager.hpp"
#include "search.hpp"

namespace {

using scrivel::Mark;
using scrivel::PagerHandle;
using scrivel::Pattern;
using scrivel::Place;

// A gutter of 7 columns, as tinct draws it, in colour.
std::string gutter(int number) {
  std::string n = number > 0 ? std::to_string(number) : "";
  return "\x1b[38;5;244m" + std::string(4 - n.size(), ' ') + n + " \u2502 \x1b[0m";
}

// Lines laid out `width` columns of text to a row, after the gutter, as tinct wraps them.
PagerHandle laid_out(const std::vector<std::string>& lines, std::size_t width) {
  PagerHandle handle;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string& text = lines[l];
    for (std::size_t at = 0; at == 0 || at < text.size(); at += width) {
      const std::string row = text.substr(at, width);
      if (at == 0) {
        handle.append_line(gutter(static_cast<int>(l + 1)) + row, 7);
      } else {
        handle.append_continuation(gutter(0) + row, 7);
      }
    }
  }
  return handle;
}

std::vector<std::vector<Mark>> marks_of(const PagerHandle& handle, const char* pattern) {
  const auto compiled = Pattern::compile(pattern);
  EXPECT_TRUE(compiled.has_value());
  std::vector<std::vector<Mark>> rows(handle.buffer.size());
  scrivel::TextScratch scratch;
  scrivel::marks_in_rows(scrivel::content_of(handle), 0, *compiled, scratch, rows);
  return rows;
}

// What a row's marks cover, without the row's escape sequences.
std::vector<std::string> marked(const PagerHandle& handle, const char* pattern) {
  const auto rows = marks_of(handle, pattern);
  std::vector<std::string> texts;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string text;
    for (const Mark& m : rows[r]) {
      std::string part(handle.buffer[r].substr(m.begin, m.end - m.begin));
      if (!text.empty()) text += "|";
      text += part;
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(LineText, IsWhatTheRowsShowAfterTheirGutterJoined) {
  const PagerHandle handle = laid_out({"#include <a.h>", "int chunk's = 1;"}, 6);
  scrivel::LineText text;
  text.make(scrivel::content_of(handle), 1);
  EXPECT_EQ(text.text(), "int chunk's = 1;");
  EXPECT_EQ(text.first_row(), 3u);
  EXPECT_EQ(text.row_count(), 3u);
  EXPECT_EQ(text.row_start(1), 6u);
  EXPECT_EQ(text.row_start(3), 16u);
}

TEST(LineText, TheSearchMatchesTheLinesNotTheGutterNorARowAlone) {
  const PagerHandle handle = laid_out({"#include <a.h>", "x = chunk's", "# 26 \u2502 x"}, 10);
  const struct {
    const char* pattern;
    std::vector<std::string> marked;  // per row
  } cases[] = {
      // ^ is the line's start, after the gutter; the gutter's own text matches nothing.
      {"^#include", {"#include", "", "", "", ""}},
      {"^ +2 \u2502", {"", "", "", "", ""}},
      // $ is the line's end, and a match over the wrap point is marked on both rows.
      {"chunk's$", {"", "", "chunk'", "s", ""}},
      {"k's", {"", "", "k'", "s", ""}},
      // A gutter-like text inside a line is the line's.
      {"26 \u2502", {"", "", "", "", "26 \u2502"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(marked(handle, c.pattern), c.marked);
  }
}

TEST(LineText, MarksCarriedBackKeepTheRowsOwnColourSequencesInside) {
  PagerHandle handle;
  handle.append_line(gutter(1) + "ab\x1b[31mcd", 7);
  handle.append_continuation(gutter(0) + "\x1b[32mef\x1b[0mgh", 7);
  const auto rows = marks_of(handle, "bcde");
  const std::string first(handle.buffer[0]);
  const std::string second(handle.buffer[1]);
  ASSERT_EQ(rows[0].size(), 1u);
  EXPECT_EQ(first.substr(rows[0][0].begin, rows[0][0].end - rows[0][0].begin), "b\x1b[31mcd");
  ASSERT_EQ(rows[1].size(), 1u);
  EXPECT_EQ(second.substr(rows[1][0].begin, rows[1][0].end - rows[1][0].begin), "e");
}

TEST(LineText, TheHandlesMatchesAreTheRowsMarks) {
  PagerHandle handle = laid_out({"aaa", "xxxxxxhit", "hit"}, 6);
  scrivel::detail::PagerState& state = scrivel::detail::state_of(handle);
  state.search.pattern = std::move(*Pattern::compile("hit"));
  state.search.marking = true;
  const auto matches = handle.search_matches(0, 100);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].line, 2u);
  EXPECT_EQ(matches[1].line, 3u);
}

// The search goes from line to line: the next match after the top's line, its first row on top.
TEST(LineSearch, MovesTheTopToTheMatchingLinesFirstRow) {
  const std::string long_line = std::string(95, '-') + "needle";
  // Rows 0 and 1; rows 2 to 12, the needle on row 11; row 13.
  PagerHandle handle = laid_out({"needle", "a", long_line, "b needle"}, 10);
  scrivel::detail::PagerState state;
  const struct {
    const char* name;
    std::uint64_t top;
    bool backward;
    std::uint16_t page;
    std::uint64_t times;
    std::uint64_t found;
    const char* message;
  } cases[] = {
      {"from the top, the first row of the long line", 0, false, 20, 1, 2, ""},
      {"from a row inside that line, the line after it", 5, false, 20, 1, 13, ""},
      {"a match further down than a page shows: its own row", 0, false, 5, 1, 11, ""},
      {"twice on", 0, false, 20, 2, 13, ""},
      {"round the end", 13, false, 20, 1, 0, "Search wrapped to the top"},
      {"backward from a continuation row", 5, true, 20, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handle.scroll = c.top;
    state.bottom.message.clear();
    scrivel::search(handle, state, "needle", c.backward, nullptr, c.times, c.page);
    EXPECT_EQ(handle.scroll, c.found);
    EXPECT_EQ(state.bottom.message, c.message);
  }
}

TEST(LinePosition, CountsTheHostsLinesAndTheMatchingLines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back(i % 3 == 0 ? std::string(25, 'w') : "line");
  // Every third line takes three rows: lines 1 to 3 on rows 0 to 4, and so on, 50 rows.
  PagerHandle handle = laid_out(lines, 10);
  scrivel::detail::PagerState state;
  const struct {
    std::uint64_t top;
    std::uint16_t page;
    const char* message;
  } cases[] = {
      {0, 10, "lines 1-6 of 30 (20%)"},    {3, 10, "lines 3-9 of 30 (30%)"},
      {0, 60, "lines 1-30 of 30 (all)"},   {45, 10, "lines 28-30 of 30 (100%)"},
      {50, 10, "past the end (30 lines)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    handle.scroll = c.top;
    EXPECT_EQ(scrivel::position_message(handle, state, c.page), c.message);
  }
  // A match count counts matching lines, from the line of the top row on.
  handle.scroll = 4;  // the second row of line 3
  state.search.pattern = std::move(*Pattern::compile("w"));
  state.search.marking = true;
  scrivel::show_position(handle, state);
  while (scrivel::counting(handle, state)) {
    scrivel::count_matches(handle, state, std::chrono::milliseconds(10));
  }
  EXPECT_EQ(scrivel::position_message(handle, state, 10), "lines 3-9 of 30 (30%), match 1 of 10");
}

// A place names the same character of the same line however the lines are laid out: each row's
// place, taken in one layout, is found in another on the row that holds that character.
TEST(Places, NameTheSameCharacterInEveryLayout) {
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i)
    lines.push_back(std::string(static_cast<std::size_t>(i * 7), 'a' + i));
  for (const std::size_t from : {5u, 9u, 40u}) {
    const PagerHandle before = laid_out(lines, from);
    const scrivel::ContentLines rows_before = scrivel::content_of(before);
    for (const std::size_t to : {3u, 8u, 100u}) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      const PagerHandle after = laid_out(lines, to);
      const scrivel::ContentLines rows_after = scrivel::content_of(after);
      for (std::uint64_t row = 0; row < before.buffer.size(); ++row) {
        const Place place = scrivel::place_of_row(rows_before, row);
        const auto found = scrivel::row_of_place(rows_after, place);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(rows_after.line_of(*found), place.line);
        // The row found begins at or before the offset, and the next row of the line after it.
        const Place begins = scrivel::place_of_row(rows_after, *found);
        EXPECT_LE(begins.offset, place.offset);
        if (*found + 1 < after.buffer.size() && rows_after.line_of(*found + 1) == place.line) {
          EXPECT_GT(scrivel::place_of_row(rows_after, *found + 1).offset, place.offset);
        }
      }
    }
  }
  const PagerHandle handle = laid_out(lines, 5);
  EXPECT_EQ(scrivel::row_of_place(scrivel::content_of(handle), {12, 0}), std::nullopt);
  // An offset past the line's text is its last row.
  EXPECT_EQ(scrivel::row_of_place(scrivel::content_of(handle), {1, 1000}), 2u);
}

}  // namespace
