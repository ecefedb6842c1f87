// SPDX-License-Identifier: MIT
// A filter over a file paged in place, through the file host in a pty: the lines it shows under
// the page keys, a count, the search and the position, its inverse, the gutter's own numbers,
// wrapping and a resize, a file that grows while followed, and a pass stopped by Control+C.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "file_session.hpp"

namespace scrivel::testing {
namespace {

using namespace std::chrono_literals;

// Lines 1 to 1000; the filter "5$" shows every tenth from line 5.
TEST(FilteredFile, OnlyTheLinesThatMatchAndEveryLineAgain) {
  const TempFile file(lines(1, 1000));
  Session session(file, {"--filter=5$"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  struct Step {
    const char* name;
    const char* keys;
    int row;
    const char* text;
  };
  const Step steps[] = {
      {"the filter", "&", 1, "line 15"},
      {"its first line on top", "", 0, "line 5"},
      {"the last row", "", kRows - 1, "line 115"},
      {"down a line", "j", 0, "line 15"},
      {"down a page", " ", 0, "line 135"},
      {"G: the last page of the lines shown", "G", kRows - 1, "line 995"},
      {"G's top", "", 0, "line 885"},
      {"the position, in the lines shown", "=", kRows - 1, "lines 89-100 of 100 (100%)"},
      {"g", "g", 0, "line 5"},
      {"a count: the lines shown are counted", "30g", 0, "line 295"},
      {"a search among them", "/7\r", 0, "line 375"},
      {"n", "n", 0, "line 475"},
      {"N", "N", 0, "line 375"},
      {"a pattern no line shown has", "/4$\r", kRows - 1, "Pattern not found: 4$"},
      {"every line again, the top kept", "@", 1, "line 376"},
      {"on top", "", 0, "line 375"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(session.keys_then_row(step.keys, step.row, step.text)) << session.screen().text();
  }
  session.quit();
}

// Inverted, with the file's own numbers in the gutter; the top stays on the line it was on, or
// the next one shown.
TEST(FilteredFile, TheLinesThatDoNotMatchWithTheirOwnNumbers) {
  const TempFile file(lines(1, 300));
  Session session(file, {"--filter=[0-8]$", "--numbers"});
  ASSERT_TRUE(session.wait_row(0, "      1 line 1"));
  // Line 12 on top is not shown: the next line shown goes there.
  ASSERT_TRUE(session.keys_then_row("12g!", 1, "     29 line 29")) << session.screen().text();
  EXPECT_EQ(session.row(0), "     19 line 19");
  EXPECT_EQ(session.row(kRows - 1), "    129 line 129");
  ASSERT_TRUE(session.keys_then_row("G", kRows - 1, "    299 line 299")) << session.screen().text();
  EXPECT_EQ(session.row(0), "    189 line 189");
  ASSERT_TRUE(session.keys_then_row("=", kRows - 1, "lines 19-30 of 30 (100%)"));
  ASSERT_TRUE(session.keys_then_row("@", 1, "    190 line 190")) << session.screen().text();
  EXPECT_EQ(session.row(0), "    189 line 189");
  session.quit();
}

// A filter that shows nothing draws no line and leaves the top where it was for the file.
TEST(FilteredFile, AFilterThatShowsNothing) {
  const TempFile file(lines(1, 100));
  Session session(file, {"--filter=absent"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("40g", 0, "line 40"));
  ASSERT_TRUE(session.keys_then_row("&", 0, "")) << session.screen().text();
  ASSERT_TRUE(session.keys_then_row("G=", kRows - 1, "nothing to show"));
  ASSERT_TRUE(session.keys_then_row("@", 0, "line 40")) << session.screen().text();
  session.quit();
}

TEST(FilteredFile, ABadPatternChangesNothing) {
  const TempFile file(lines(1, 100));
  Session session(file, {"--filter=(unclosed"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  session.pty().send("&j");
  ASSERT_TRUE(session.wait_row(0, "line 2")) << session.screen().text();
  EXPECT_NE(session.log().find("not filtered: "), std::string::npos) << session.log();
  session.quit();
}

// Wrapped lines under a filter: a long match takes its rows, a resize keeps the top line.
TEST(FilteredFile, WrappedLinesAndAResize) {
  const std::string long_line = "keep " + std::string(115, 'k');  // two rows at 60 columns
  const TempFile file(lines(1, 20, "drop ") + long_line + "\n" + lines(21, 40, "drop ") +
                      lines(1, 20, "keep "));
  Session session(file, {"--filter=keep", "--wrap"});
  ASSERT_TRUE(session.wait_row(0, "drop 1"));
  ASSERT_TRUE(session.keys_then_row("&", 0, "keep " + std::string(55, 'k')));
  EXPECT_EQ(session.row(1), std::string(60, 'k'));
  EXPECT_EQ(session.row(2), "keep 1");
  ASSERT_TRUE(session.keys_then_row("j", 0, std::string(60, 'k')));
  session.pty().resize(kRows, 100);
  session.screen().resize(kRows, 100);
  ASSERT_TRUE(session.wait_screen([&](VtermScreen& screen) {
    return screen.row(0) == long_line.substr(0, 100) && screen.row(1) == std::string(20, 'k') &&
           screen.row(2) == "keep 1";
  })) << session.screen().text();
  session.quit();
}

// Followed: the lines that come are filtered as they come, and the view stays on the last.
TEST(FilteredFile, LinesThatComeWhileFollowedAreFiltered) {
  const TempFile file(lines(1, 200));
  Session session(file, {"--filter=5$", "--follow"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("&F", kRows - 1, "line 195")) << session.screen().text();
  EXPECT_EQ(session.row(0), "line 85");
  // A last line without its line feed yet: it shows, and shows whole once it ends.
  file.append(lines(201, 214) + "line 215");
  ASSERT_TRUE(session.wait_row(kRows - 1, "line 215")) << session.screen().text();
  EXPECT_EQ(session.row(kRows - 2), "line 205");
  file.append("5\nline 300\n");
  ASSERT_TRUE(session.wait_row(kRows - 1, "line 2155")) << session.screen().text();
  EXPECT_EQ(session.row(kRows - 2), "line 205");
  file.write("new 5\nnew 6\n");
  ASSERT_TRUE(session.wait_row(0, "new 5")) << session.screen().text();
  EXPECT_EQ(session.row(1), "");
  session.quit();
}

// Every line after the first hundred costs the matcher its whole match limit: the pass says how
// far it has come, Control+C stops it, and the lines it found before the stop are shown.
TEST(FilteredFile, ControlCStopsAPassThatTakesLong) {
  std::string bytes = lines(1, 100, "match ");
  for (int i = 0; i < 40000; ++i) bytes += std::string(100, 'a') + '\n';
  bytes += "match last\n";
  const TempFile file(bytes);
  Session session(file, {"--filter=match|(a|aa)+\\d"});
  ASSERT_TRUE(session.wait_row(0, "match 1"));
  const std::size_t before = session.output().size();
  session.pty().send("&");
  ASSERT_TRUE(session.pty().wait_for("Filtering: ")) << session.output().substr(before);
  session.pty().send("\x03");
  ASSERT_TRUE(session.wait_bottom_row("Filter stopped")) << session.screen().text();
  EXPECT_EQ(session.row(1), "match 2");
  ASSERT_TRUE(session.keys_then_row("G", kRows - 1, "match 100")) << session.screen().text();
  session.quit();
}

}  // namespace
}  // namespace scrivel::testing
