// SPDX-License-Identifier: MIT
// The file's lines with the real tinct: the search matches the text (the line numbers left out,
// a wrapped line whole), the line numbers stay under Left and Right, and counts and less's other
// line keys move by them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer_in_pty.hpp"

namespace tinct_scrivel::testing {
namespace {

int top_line(const std::string& message) {
  int first = 0;
  return std::sscanf(message.c_str(), "lines %d-", &first) == 1 ? first : 0;
}

// At 40 columns, 33 of text after the line numbers: line 7 wraps inside "chunk's"; without
// the numbers, 40 of text, line 8 inside "trunk's".
std::string program() {
  return "// a file to search\n"
         "\n"
         "int x;\n"
         "\n"
         "#include <stdio.h>\n"
         "int y; // #include in a comment\n" +
         std::string(28, 'x') + " chunk's\n" + std::string(35, 'y') + " trunk's\n" +
         "# 5 \u2502 looks like a gutter\n";
}

TEST(LineSearch, MatchesTheFilesTextWithNumbersOnAndOff) {
  Scratch scratch;
  const std::string file = scratch.write("search.txt", program());
  enum class With { Both, Numbers, NoNumbers };
  const struct {
    const char* name;
    const char* keys;
    int top;                                 // the line on top afterwards
    std::string message;                     // in the bottom row
    std::vector<std::string> reversed = {};  // of the top rows
    With with = With::Both;
  } cases[] = {
      {"^ is the line's start, after the gutter", "/^#include\r", 5, "", {"#include"}},
      {"the gutter's own text matches nothing", "/^ +5 \u2502\r", 1,
       "Pattern not found: ^ +5 \u2502"},
      {"$ over a wrap point, marked on both rows",
       "/chunk's$\r",
       7,
       "",
       {"chun", "k's"},
       With::Numbers},
      {"$ over the wrap point without numbers",
       "/trunk's$\r",
       8,
       "",
       {"trun", "k's"},
       With::NoNumbers},
      {"the match count counts lines", "/include\r", 5, "match 1 of 2"},
      {"a gutter-like text in a line is the line's", "/5 \u2502\r", 9, "", {"5 ?"}},
  };
  for (const bool numbers : {true, false}) {
    SCOPED_TRACE(numbers ? "numbers on" : "numbers off");
    for (const auto& c : cases) {
      if (c.with == (numbers ? With::NoNumbers : With::Numbers)) continue;
      SCOPED_TRACE(c.name);
      ViewerInPty viewer({"tinct-scrivel", file}, scratch, 14, 40);
      ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); }))
          << viewer.text();
      if (!numbers) viewer.served("n");
      viewer.send(c.keys);
      const std::string message = viewer.served("");
      EXPECT_EQ(top_line(message), c.top) << viewer.text();
      if (!c.message.empty()) {
        // The message stood until the = after it; the search's own is seen before that.
        EXPECT_NE(viewer.process().output().find(c.message), std::string::npos) << viewer.text();
      }
      for (std::size_t k = 0; k < c.reversed.size(); ++k) {
        EXPECT_EQ(viewer.screen().reversed(3 + static_cast<int>(k)), c.reversed[k])
            << viewer.text();
      }
      viewer.send("q");
      EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
    }
  }
}

// With wrapping off, Right and Left move the text and leave the line numbers where they are:
// at 40 columns, half the width is 20, and 33 columns of text show after the numbers.
TEST(LineSearch, TheLineNumbersStayUnderLeftAndRight) {
  Scratch scratch;
  std::string text;
  const auto line = [](int n) {
    std::string tokens;
    for (int k = 0; k < 20; ++k) tokens += fmt::format("{}{:02}:", n, k * 4);
    return tokens;
  };
  for (int n = 1; n <= 5; ++n) text += line(n) + "\n";
  const std::string file = scratch.write("wide.txt", text);
  const auto row = [&](int n, std::size_t shift) {
    return fmt::format("   {} \u2502 {}", n, line(n).substr(shift, 33));
  };
  ViewerInPty viewer({"tinct-scrivel", file}, scratch, 12, 40);
  ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); }));
  viewer.served("w");
  EXPECT_EQ(viewer.row(3), row(1, 0));
  viewer.served("\x1b[C");
  EXPECT_EQ(viewer.row(3), row(1, 20));
  EXPECT_EQ(viewer.row(7), row(5, 20));
  EXPECT_TRUE(viewer.row(1).starts_with("     \u2502 File: /")) << viewer.text();
  viewer.served("\x1b[C\x1b[C");
  EXPECT_EQ(viewer.row(3), row(1, 47));
  viewer.served("\x1b[D");
  EXPECT_EQ(viewer.row(3), row(1, 27));
  viewer.served("\x1b[D\x1b[D");
  EXPECT_EQ(viewer.row(3), row(1, 0));
  viewer.send("q");
  EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
}

// Counts before a key, and less's other line keys: the keys of the file's lines, none of them the
// editor's or the viewer's own (Ctrl-E went to e, and so to the editor).
TEST(LineSearch, CountsAndTheOtherLineKeysMoveByTheFilesLines) {
  Scratch scratch;
  std::string text;
  for (int n = 1; n <= 300; ++n) text += fmt::format("line {}\n", n);
  const std::string file = scratch.write("lines.txt", text);
  ViewerInPty viewer({"tinct-scrivel", file}, scratch, 24, 80);
  ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); }));
  const struct {
    const char* keys;
    int top;
  } steps[] = {
      {"10j", 11},    {"3 ", 14},   {"50g", 50},  {"2k", 48},    {"\x05", 49}, {"\x0e", 50},
      {"y", 49},      {"\x19", 48}, {"\x10", 47}, {"5d", 52},    {"d", 57},    {"u", 52},
      {"12\x1b", 52}, {"4n", 52},   {"g", 1},     {"100G", 100},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    EXPECT_EQ(top_line(viewer.served(step.keys)), step.top) << viewer.text();
  }
  // n with a count before it is the viewer's line numbers key all the same: the count is dropped.
  EXPECT_EQ(viewer.row(3), "line 100");
  viewer.send("q");
  EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
}

}  // namespace
}  // namespace tinct_scrivel::testing
