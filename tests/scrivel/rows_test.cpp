// SPDX-License-Identifier: MIT
// Display lines laid out as the pager's rows and taken back: the rows a wrap makes, the colour
// and the gutter each continuation row opens with, and every line rebuilt byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_wrap.hpp"
#include "row_prefix.hpp"
#include "rows.hpp"
#include "scrivel/pager.hpp"

namespace scrivel_program {
namespace {

// Checks how RowMaker lays display lines out as rows in a PagerHandle, with a Joins kept beside
// it, and how take_lines_back undoes that. The first three tests append lines with their numbers
// and a Layout, then compare the buffer with a written table, with the original lines, or with
// rows built from the library's row_starts and row_prefix. Handle, joins and maker are made afresh
// for every layout tried, since they describe the same lines together. The last test needs none of
// them: it checks visible_text alone.
std::vector<std::string> rows_of(const scrivel::PagerHandle& handle) {
  std::vector<std::string> rows;
  for (const std::string_view row : handle.buffer) rows.emplace_back(row);
  return rows;
}

// The gutter takes 8 columns, so at width 12 the text has 4 left: abcd, efgh, ij, with the number
// 7 on the first row only. A reset in force at a row's end needs no ending: "rr o" closes with
// nothing, though the next row still opens with the reset.
TEST(Rows, AWrappedLineOpensEachRowWithItsColourAndGutter) {
  const struct {
    const char* name;
    std::string line;
    Layout layout;
    std::vector<std::string> rows;
  } cases[] = {
      {"fits: the line itself", "abc", {.width = 3}, {"abc"}},
      {"wraps at the width", "abcdefg", {.width = 3}, {"abc", "def", "g"}},
      {"cut: one row", "abcdefg", {.width = 3, .wrap = false}, {"abcdefg"}},
      {"the colour goes on, and ends with each row it is in force at the end of",
       "\x1b[31mrrrrrr\x1b[0m ok",
       {.width = 4},
       {"\x1b[31mrrrr\x1b[m", "\x1b[31mrr\x1b[0m o", "\x1b[0mk"}},
      {"a link open over a row's end is ended there and opened again",
       "\x1b]8;;http://x\x1b\\abcdef",
       {.width = 4},
       {"\x1b]8;;http://x\x1b\\abcd\x1b]8;;\x1b\\", "\x1b]8;;http://x\x1b\\ef"}},
      {"numbered",
       "abcdefghij",
       {.width = 12, .numbers = true},
       {"      7 abcd", "        efgh", "        ij"}},
      {"numbered and cut",
       "abcdefghij",
       {.width = 12, .wrap = false, .numbers = true},
       {"      7 abcdefghij"}},
      {"a wide character that does not fit starts the next row",
       "ab\u4e00",
       {.width = 3},
       {"ab", "\u4e00"}},
      {"an empty line is one row", "", {.width = 3}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scrivel::PagerHandle handle;
    Joins joins;
    RowMaker maker;
    maker.append(handle, joins, c.line, 7, c.layout);
    EXPECT_EQ(rows_of(handle), c.rows);
    // Rows are not lines: however many rows the wrap makes, the handle counts one line.
    EXPECT_EQ(handle.line_count(), 1u);
    // One join for each continuation row: abcdefg at width 3 makes 3 rows and 2 joins, an
    // unwrapped line none.
    EXPECT_EQ(joins.size(), c.rows.size() - 1);
  }
}

// Widths 1, 2 and 5 are narrower than the 8-column gutter, and a wide character needs two columns
// where width 1 has one; the lines must come back even then.
TEST(Rows, EveryLineComesBackFromItsRowsAtAnyWidth) {
  const std::vector<std::string> lines = {
      "",
      "short",
      std::string(100, 'x'),
      "\x1b[1;32mgreen and bold over a long stretch of text\x1b[0m then plain text that goes on",
      "tabs\tin\tthe\tmiddle\tof\ta\tline\tthat\twraps",
      "wide \u4e00\u4e01\u4e02\u4e03\u4e04\u4e05 and e\u0301 combining",
      "\x1b]8;;http://example.org\x1b\\a link that wraps over rows\x1b]8;;\x1b\\ after",
  };
  for (const bool numbers : {false, true}) {
    for (const bool wrap : {true, false}) {
      for (const std::uint16_t width : {1, 2, 5, 9, 13, 40, 200}) {
        SCOPED_TRACE(testing::Message()
                     << "width " << width << " numbers " << numbers << " wrap " << wrap);
        const Layout layout{.width = width, .wrap = wrap, .numbers = numbers};
        scrivel::PagerHandle handle;
        Joins joins;
        RowMaker maker;
        // All lines share one handle, so the way back must also tell where one line's rows end and
        // the next line's begin.
        for (std::size_t i = 0; i < lines.size(); ++i) {
          maker.append(handle, joins, lines[i], i + 1, layout);
        }
        EXPECT_EQ(handle.line_count(), lines.size());
        scrivel::Lines back;
        // The layout is the one the rows were made with, so that gutters and added escapes can be
        // told from the line's own bytes.
        take_lines_back(handle, joins, layout, back);
        EXPECT_EQ(handle.buffer.size(), 0u);
        ASSERT_EQ(back.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(back[i], lines[i]) << i;
      }
    }
  }
}

// Each continuation row opens with what the library's own row prefix says for its start, though
// it is worked out along the line rather than from its start for every row.
TEST(Rows, TheColourOfEveryRowIsTheLibrarysRowPrefix) {
  std::string line;
  // Links open at words 0, 11, 22 and 33 and close at 5, 16, 27 and 38, so narrow rows break
  // inside links as well as colours.
  for (int i = 0; i < 40; ++i) {
    line += "\x1b[" + std::to_string(31 + i % 7) + (i % 3 == 0 ? ";1m" : "m") + "word" +
            std::to_string(i) + (i % 5 == 0 ? "\x1b[0m " : " ");
    if (i % 11 == 0) line += "\x1b]8;;http://example.org/" + std::to_string(i) + "\x1b\\link";
    if (i % 11 == 5) line += "\x1b]8;;\x1b\\";
  }
  for (const std::uint16_t width : {1, 3, 7, 16, 33}) {
    SCOPED_TRACE(width);
    scrivel::PagerHandle handle;
    Joins joins;
    RowMaker maker;
    maker.append(handle, joins, line, 1, {.width = width});
    std::vector<std::size_t> starts;
    scrivel::row_starts(line, width, starts);
    ASSERT_EQ(handle.buffer.size(), starts.size());
    // Row 0 opens with the line's own bytes and no prefix, so the comparison starts at row 1.
    for (std::size_t row = 1; row < starts.size(); ++row) {
      const std::size_t end = row + 1 < starts.size() ? starts[row + 1] : line.size();
      // A row that the next one carries colour or a link over to ends them.
      std::string close;
      if (row + 1 < starts.size()) {
        const std::string next = scrivel::row_prefix(line, starts[row + 1]);
        const std::size_t link = next.find("\x1b]8;");
        // What precedes the link is the colour; with no link, npos makes substr take the whole
        // prefix. A colour of 31 adds an ending, a lone reset adds none.
        if (!next.substr(0, link).empty() && next.substr(0, link) != "\x1b[0m") close += "\x1b[m";
        if (link != std::string::npos) close += "\x1b]8;;\x1b\\";
      }
      EXPECT_EQ(handle.buffer[row], scrivel::row_prefix(line, starts[row]) +
                                        line.substr(starts[row], end - starts[row]) + close)
          << row;
    }
  }
}

// A link's escape may end in ESC backslash or in BEL; both are left out, and the link's text
// stays.
TEST(Rows, VisibleTextLeavesTheEscapesOut) {
  std::string scratch;
  EXPECT_EQ(visible_text("plain", scratch), "plain");
  EXPECT_EQ(visible_text("\x1b[31mred\x1b[0m and \x1b]8;;u\x1b\\link\x1b]8;;\a", scratch),
            "red and link");
}

}  // namespace
}  // namespace scrivel_program
