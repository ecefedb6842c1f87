// SPDX-License-Identifier: MIT
// Cutting a line to a window of columns: the exact bytes written, and the screen they paint.
#include "line_cut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scrivel::ColumnWindow;
using scrivel::Mark;
// Feeds lines with escape sequences, wide characters, tabs and broken input to append_cut_line and
// compares the bytes it writes. Line, window and marks go in, and written is the exact output
// expected. The window gives the first column, the width and optionally a number of fixed columns
// at the left, which use up part of that width. The last test checks display_width on whole lines,
// where sequences, tabs and wide characters count as they do in the cuts.
struct CutCase {
  const char* name;
  std::string line;
  ColumnWindow window;
  std::string written;
  // Byte offsets into line, not columns, with the end excluded: {4, 7} in "one two three" covers
  // "two".
  std::vector<Mark> marks = {};
};

TEST(LineCut, WritesTheColumnsOfTheWindowAndEveryEscapeSequence) {
  // Opened with ST and closed with BEL, so one case covers both terminators. The closing sequence
  // lies past the cut and must still be written, or the link would run on over later output.
  const std::string osc_open = "\x1b]8;;https://example.org/\x1b\\";
  const std::string osc_close = "\x1b]8;;\a";
  // Columns are worked out on the uncut line. In "a\tb" from column 3, the tab covers columns 1 to
  // 7, so five spaces stand for its rest before b at column 8. A wide character at column 4 of a
  // 5-column window also needs column 5 and is dropped whole. An unfinished control string is held
  // back because a terminal would swallow what follows it. A colour sequence inside a mark is
  // followed by SGR 7 again, since it may have switched reverse video off.
  const CutCase cases[] = {
      {"a line that fits goes out whole", "abc", {0, 5}, "abc"},
      {"exactly the width fits", "abcde", {0, 5}, "abcde"},
      {"plain text is cut at the margin", "abcdefgh", {0, 5}, "abcde"},
      {"SGR before the margin", "\x1b[31mabcdefgh\x1b[0m", {0, 5}, "\x1b[31mabcde\x1b[0m"},
      {"SGR at the margin", "abcde\x1b[32mfgh", {0, 5}, "abcde\x1b[32m"},
      {"SGR after the margin, in order", "abcdefg\x1b[1mh\x1b[0m", {0, 5}, "abcde\x1b[1m\x1b[0m"},
      {"a wide character that does not fit in the last column is left out",
       "abcd\u754c",
       {0, 5},
       "abcd"},
      {"a wide character that fits", "abc\u754c", {0, 5}, "abc\u754c"},
      {"a combining mark stays with its character", "abcde\u0301fg", {0, 5}, "abcde\u0301"},
      {"a tab goes to the next multiple of 8", "a\tbcdefgh", {0, 10}, "a\tbc"},
      {"a tab past the margin is left out", "abcdefghij\tk", {0, 10}, "abcdefghij"},
      {"OSC 8 links with ST and BEL are kept",
       osc_open + "linktext" + osc_close,
       {0, 4},
       osc_open + "link" + osc_close},
      {"an OSC its line leaves open is not written", "ab\x1b]0;title", {0, 1}, "a"},
      {"a DCS left open, in a line that fits", "r1 \x1bPdcs", {0, 20}, "r1 "},
      {"an open string at the very end", "ab\x1b]", {0, 20}, "ab"},
      {"a BEL ends an OSC", "\x1b]0;t\ax", {0, 20}, "\x1b]0;t\ax"},
      {"a BEL ends no DCS, APC, PM or SOS", "a\x1bPq\ab\x1b_c\ad", {0, 20}, "a"},
      {"another sequence inside a string does not end it", "a\x1bPq\x1b[31mred", {0, 20}, "a"},
      {"a string with a sequence inside that ST ends is kept whole",
       "a\x1b_x\x1b[31mr\x1b\\b",
       {0, 20},
       "a\x1b_x\x1b[31mr\x1b\\b"},
      {"two-byte and charset sequences take no column",
       "\x1b=ab\x1b(Bcd",
       {0, 3},
       "\x1b=ab\x1b(Bc"},
      {"controls take no column", "a\rbcd", {0, 2}, "a\rb"},
      {"an offset drops the columns before it, not the colours",
       "\x1b[31mabc\x1b[32mdef",
       {2, 3},
       "\x1b[31mc\x1b[32mde"},
      {"an offset inside a wide character shows its right half as a space",
       "\u754cbc",
       {1, 2},
       " b"},
      {"an offset inside a tab shows its rest as spaces", "a\tb", {3, 8}, "     b"},
      {"an offset past the end keeps only the sequences",
       "\x1b[31mab\x1b[0m",
       {5, 3},
       "\x1b[31m\x1b[0m"},
      {"invalid UTF-8 bytes take a column each",
       "a\xff\xfe"
       "bc",
       {0, 3},
       "a\xff\xfe"},
      {"width 0 writes only the sequences", "\x1b[31mab", {0, 0}, "\x1b[31m"},
      {"a mark goes between SGR 7 and 27",
       "one two three",
       {0, 20},
       "one \x1b[7mtwo\x1b[27m three",
       {{4, 7}}},
      {"a mark over a colour change keeps reverse video on",
       "a\x1b[31mbc\x1b[0md",
       {0, 20},
       "\x1b[7ma\x1b[31m\x1b[7mbc\x1b[27m\x1b[0md",
       {{0, 8}}},
      {"a mark cut by the margin ends at it", "abcdef", {0, 3}, "a\x1b[7mbc\x1b[27m", {{1, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    scrivel::append_cut_line(written, c.line, c.window, c.marks);
    EXPECT_EQ(written, c.written);
  }
}

// A gutter of `fixed` columns stays where it is; the columns after it are scrolled by `first`.
TEST(LineCut, KeepsTheFixedColumnsInPlaceAndScrollsTheRest) {
  // The two SGR sequences add bytes but no columns, so the fixed count is 6 although the string
  // has 14 bytes.
  const std::string gutter = "\x1b[2m  1 | \x1b[0m";  // 6 columns
  // With {3, 10, 6} four columns are left for text: a to c scroll away and "defg" fills them.
  // Marks still count bytes from the start of the whole line, gutter included. A scrolled tab
  // becomes spaces because a real tab would go to the terminal's own stops and could shift the
  // text after it.
  const CutCase cases[] = {
      {"unscrolled, the fixed columns change nothing", "  1 | abcdefgh", {0, 10, 6}, "  1 | abcd"},
      {"scrolled, the text moves and the gutter stays", "  1 | abcdefgh", {3, 10, 6}, "  1 | defg"},
      {"the gutter's colours and the text's are all written",
       gutter + "ab\x1b[31mcdef",
       {2, 9, 6},
       gutter + "\x1b[31mcde"},
      {"scrolled past the end of the text, the gutter alone", "  1 | ab", {5, 10, 6}, "  1 | "},
      {"a width inside the gutter cuts the gutter", "  1 | abcdef", {2, 4, 6}, "  1 "},
      {"a wide character at the scrolled edge shows its right half as a space",
       "  1 | a\u754cbc",
       {2, 9, 6},
       "  1 |  bc"},
      {"a wide character across the gutter's end keeps the text's place",
       "12\u754cabcd",
       {1, 7, 3},
       "12 abcd"},
      {"a tab in the scrolled text shows as spaces", "  1 | a\tbc", {1, 12, 6}, "  1 |  bc"},
      {"a tab in the gutter is written as it is", "\t| abc", {1, 14, 10}, "\t| bc"},
      {"a mark in the scrolled text",
       "  1 | one two",
       {4, 12, 6},
       "  1 | \x1b[7mtwo\x1b[27m",
       {{10, 13}}},
      {"a mark partly scrolled off shows its rest",
       "  1 | abcdef",
       {2, 12, 6},
       "  1 | \x1b[7mc\x1b[27mdef",
       {{6, 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    scrivel::append_cut_line(written, c.line, c.window, c.marks);
    EXPECT_EQ(written, c.written);
  }
}

TEST(LineWidth, CountsColumnsAsTheTerminalDoes) {
  // "a\tb" is 9 wide: a takes column 0, the tab runs up to column 8 and b fills that. In the last
  // row BEL does not end the DCS, so b belongs to the open string and just the a counts.
  const struct {
    const char* line;
    std::uint64_t width;
  } cases[] = {{"", 0},
               {"abc", 3},
               {"\x1b[31mab\x1b[0m", 2},
               {"\u754c\u754c", 4},
               {"a\tb", 9},
               {"\t\t", 16},
               {"e\u0301", 1},
               {"\x1b]8;;u\x1b\\x", 1},
               {"\x1b[", 0},
               {"a\x1b_x\x1b[31mr\x1b\\b", 2},
               {"a\x1bPq\ab", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(scrivel::display_width(c.line), c.width);
  }
}

}  // namespace
