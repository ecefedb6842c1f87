// SPDX-License-Identifier: MIT
// A regular file paged in place, through the file host in a pty: the screens it paints for the
// page keys, the search, wrapping and a resize, the gutter, the position, a file that grows or
// is cut short while followed, and the end of a sparse file past 4 GiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "file_session.hpp"

namespace scrivel::testing {
namespace {

using namespace std::chrono_literals;

TEST(PagedFile, PageKeysCountsAndTheEnds) {
  const TempFile file(lines(1, 1000));
  Session session(file);
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  EXPECT_EQ(session.row(kRows - 1), "line 12");
  struct Step {
    const char* keys;
    const char* top;
  };
  const Step steps[] = {
      {"j", "line 2"},       {"3j", "line 5"},     {" ", "line 17"},       {"b", "line 5"},
      {"k", "line 4"},       {"G", "line 989"},    {"g", "line 1"},        {"50g", "line 50"},
      {"2000g", "line 989"}, {"\x1b[H", "line 1"}, {"\x1b[F", "line 989"}, {"d", "line 989"},
      {"u", "line 983"},     {"100G", "line 100"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    ASSERT_TRUE(session.keys_then_row(step.keys, 0, step.top)) << session.screen().text();
  }
  session.quit();
}

TEST(PagedFile, SearchForwardBackwardRoundAndNotFound) {
  std::string bytes =
      lines(1, 29) + "line 30 alpha\n" + lines(31, 699) + "line 700 alpha\n" + lines(701, 1000);
  const TempFile file(bytes);
  Session session(file);
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("/alpha\r", 0, "line 30 alpha"));
  EXPECT_EQ(session.screen().reversed(0), "alpha");
  ASSERT_TRUE(session.keys_then_row("n", 0, "line 700 alpha"));
  ASSERT_TRUE(session.keys_then_row("n", 0, "line 30 alpha"));
  EXPECT_EQ(session.bottom_row(), "Search wrapped to the top");
  ASSERT_TRUE(session.keys_then_row("N", 0, "line 700 alpha"));
  EXPECT_EQ(session.bottom_row(), "Search wrapped to the bottom");
  ASSERT_TRUE(session.keys_then_row("g?alpha\r", 0, "line 700 alpha"));
  ASSERT_TRUE(session.keys_then_row("/zqxjv\r", kRows - 1, "Pattern not found: zqxjv"));
  EXPECT_EQ(session.row(0), "line 700 alpha");
  session.quit();
}

TEST(PagedFile, SearchCaseAsTheOptionSays) {
  const TempFile file(lines(1, 40) + "Alpha here\n" + lines(41, 80));
  struct Case {
    const char* option;
    const char* pattern;
    bool found;
  };
  const Case cases[] = {
      {"", "alpha", true},
      {"", "ALPHA", false},
      {"--case=sensitive", "alpha", false},
      {"--case=sensitive", "Alpha", true},
      {"--case=caseless", "ALPHA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} /{}", c.option, c.pattern));
    Session session(file, {c.option});
    ASSERT_TRUE(session.wait_row(0, "line 1"));
    session.pty().send(fmt::format("/{}\r", c.pattern));
    if (c.found) {
      ASSERT_TRUE(session.wait_row(0, "Alpha here")) << session.screen().text();
    } else {
      ASSERT_TRUE(session.wait_bottom_row(fmt::format("Pattern not found: {}", c.pattern)));
    }
    session.quit();
  }
}

// Line 5 takes three rows at 60 columns; the top on its second row stays on line 5 through
// resizes, on the row that holds the same character, and a row drawn alone has its colour.
TEST(PagedFile, WrappedLinesAndAResizeKeepTheTopLine) {
  const std::string long_line = "L5 \x1b[31m" + std::string(147, 'r') + "\x1b[0m";
  const TempFile file(lines(1, 4, "L") + long_line + "\n" + lines(6, 40, "L"));
  Session session(file, {"--wrap"});
  ASSERT_TRUE(session.wait_row(4, "L5 " + std::string(57, 'r')));
  EXPECT_EQ(session.row(5), std::string(60, 'r'));
  EXPECT_EQ(session.row(6), std::string(30, 'r'));
  EXPECT_EQ(session.row(7), "L6");
  ASSERT_TRUE(session.keys_then_row("5j", 0, std::string(60, 'r')));
  EXPECT_TRUE(session.screen().foreground(0, 0).has_value()) << "the row lost its colour";
  EXPECT_EQ(session.row(2), "L6");
  session.pty().resize(kRows, 100);
  session.screen().resize(kRows, 100);
  ASSERT_TRUE(session.wait_row(0, "L5 " + std::string(97, 'r'))) << session.screen().text();
  EXPECT_EQ(session.row(1), std::string(50, 'r'));
  // Back at fewer columns the top is again the row that holds the character the second row
  // began with at 60: L5's third of five. The screen keeps its rows cut at the new width, so
  // what is checked is what only a redraw paints there.
  session.pty().resize(kRows, 30);
  session.screen().resize(kRows, 30);
  ASSERT_TRUE(session.wait_screen([](VtermScreen& screen) {
    return screen.row(0) == std::string(30, 'r') && screen.row(2) == std::string(30, 'r') &&
           screen.row(3) == "L6";
  })) << session.screen().text();
  EXPECT_TRUE(session.screen().foreground(0, 0).has_value()) << "the row lost its colour";
  session.quit();
}

// A match on a row of a wrapped line that a page from its first row would not show puts that
// row on top.
TEST(PagedFile, AMatchFarIntoAWrappedLineIsShown) {
  const std::string line = std::string(1500, 'x') + "needle" + std::string(494, 'x');
  const TempFile file(lines(1, 2) + line + "\n" + lines(4, 40));
  Session session(file, {"--wrap"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("/needle\r", 0, "needle" + std::string(54, 'x')))
      << session.screen().text();
  EXPECT_EQ(session.screen().reversed(0), "needle");
  ASSERT_TRUE(session.keys_then_row("/^line 4\r", 0, "line 4"));
  session.quit();
}

// As in less, a line's colour ends with its row: neither the next line nor the gutter takes it.
TEST(PagedFile, AColourEndsWithItsRow) {
  const TempFile file("\x1b[31mred line\nplain line\n\x1b[1;32mgreen " + std::string(70, 'g') +
                      "\nlast\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--numbers", "--wrap"}}) {
    SCOPED_TRACE(args.empty() ? "plain" : "numbered and wrapped");
    Session session(file, args);
    const int gutter = args.empty() ? 0 : 8;
    ASSERT_TRUE(
        session.wait_screen([&](VtermScreen& s) { return s.row(0).ends_with("red line"); }));
    EXPECT_TRUE(session.screen().foreground(0, gutter).has_value());
    EXPECT_FALSE(session.screen().foreground(1, 0).has_value());
    EXPECT_FALSE(session.screen().foreground(1, gutter).has_value());
    EXPECT_TRUE(session.screen().bold(2, gutter));
    if (!args.empty()) {
      // The green line's second row is green and bold again after a blank gutter.
      EXPECT_FALSE(session.screen().foreground(3, 0).has_value());
      EXPECT_TRUE(session.screen().foreground(3, gutter).has_value());
      EXPECT_TRUE(session.screen().bold(3, gutter));
    }
    EXPECT_FALSE(session.screen().bold(args.empty() ? 3 : 4, gutter));
    session.quit();
  }
}

// The host's display form is what is drawn, wrapped and marked; the search matches the bytes.
TEST(PagedFile, LinesShowInTheHostsDisplayForm) {
  const TempFile file(
      "plain\na\x1b[2Jb\x07"
      "c\n" +
      std::string(58, 'w') + "\x01\x02\nend\n");
  Session session(file, {"--carets", "--wrap"});
  ASSERT_TRUE(session.wait_row(0, "plain"));
  EXPECT_EQ(session.row(1), "a^[[2Jb^Gc");
  EXPECT_EQ(session.row(2), std::string(58, 'w') + "^A");
  EXPECT_EQ(session.row(3), "^B");
  EXPECT_EQ(session.row(4), "end");
  ASSERT_TRUE(session.keys_then_row("/b\r", 0, "a^[[2Jb^Gc")) << session.screen().text();
  EXPECT_EQ(session.screen().reversed(0), "b");
  // The bytes hold an escape sequence there, which the search leaves out, not its carets.
  ASSERT_TRUE(session.keys_then_row("g/2Jb\r", kRows - 1, "Pattern not found: 2Jb"));
  session.quit();
}

TEST(PagedFile, AFormSearchedAsShownIsWhatTheSearchMatches) {
  std::string bytes = lines(1, 500) + "a\x1b[2Jb\n" + lines(502, 2000);
  const TempFile file(bytes);
  Session session(file, {"--searched-as-shown"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("/\\^\\[\\[2Jb\r", 0, "a^[[2Jb")) << session.screen().text();
  EXPECT_EQ(session.screen().reversed(0), "^[[2Jb");
  ASSERT_TRUE(session.keys_then_row("g?\\^\\[\r", 0, "a^[[2Jb")) << session.screen().text();
  session.quit();
}

TEST(PagedFile, TheTopAtALineNumberBeforeTheFirstScreen) {
  const TempFile file(lines(1, 1000));
  const struct {
    const char* line;
    const char* top;
  } cases[] = {{"--line=0", "line 1"},
               {"--line=499", "line 500"},
               {"--line=995", "line 996"},
               {"--line=5000", "line 989"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Session session(file, {c.line});
    EXPECT_TRUE(session.wait_row(0, c.top)) << session.screen().text();
    session.quit();
  }
}

// The host's toggles: the top stays on the line it showed, and a layout toggled on again starts
// from the row on top then.
TEST(PagedFile, WrapAndNumbersToggledWhileItRunsKeepTheLine) {
  const TempFile file(lines(1, 9) + "L10 " + std::string(100, 'x') + "\n" + lines(11, 60));
  Session session(file, {"--wrap"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("9jj", 0, std::string(44, 'x'))) << session.screen().text();
  const struct {
    const char* name;
    const char* keys;
    std::vector<std::string> rows;
  } steps[] = {
      {"cut: the line on top", "W", {"L10 " + std::string(56, 'x'), "line 11"}},
      {"numbered", "#", {"     10 L10 " + std::string(48, 'x'), "     11 line 11"}},
      {"wrapped again from the line's first row",
       "W",
       {"     10 L10 " + std::string(48, 'x'), "        " + std::string(52, 'x')}},
      {"without numbers", "#", {"L10 " + std::string(56, 'x'), std::string(44, 'x')}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    session.pty().send(step.keys);
    EXPECT_TRUE(session.wait_row(0, step.rows[0]) && session.wait_row(1, step.rows[1]))
        << session.screen().text();
  }
  session.quit();
}

TEST(PagedFile, TheGutterStaysUnderSidewaysScrolling) {
  std::string bytes;
  for (int i = 1; i <= 30; ++i)
    bytes += fmt::format("{:03}:{}\n", i, std::string(200, 'a' + i % 26));
  const TempFile file(bytes);
  Session session(file, {"--numbers"});
  const std::string first = fmt::format("{:03}:{}", 1, std::string(200, 'b'));
  ASSERT_TRUE(session.wait_row(0, "      1 " + first.substr(0, 52)));
  ASSERT_TRUE(session.keys_then_row("\x1b[C", 0, "      1 " + first.substr(30, 52)));
  EXPECT_EQ(session.row(1).substr(0, 8), "      2 ");
  ASSERT_TRUE(session.keys_then_row("/^010\r", 0, "     10 " + std::string(52, 'k')));
  session.quit();
}

TEST(PagedFile, NumbersAtTheEndAreCountedAndTheirPlaceSaid) {
  const TempFile file(lines(1, 1000));
  Session session(file, {"--numbers"});
  ASSERT_TRUE(session.wait_row(0, "      1 line 1"));
  ASSERT_TRUE(session.keys_then_row("G", kRows - 1, "   1000 line 1000"));
  ASSERT_TRUE(session.keys_then_row("=", kRows - 1, "lines 989-1000 of 1000 (100%)"));
  ASSERT_TRUE(session.keys_then_row("g=", kRows - 1, "lines 1-12 of 1000 (1%)"));
  session.quit();
}

// A small file is counted for the position at once; a large one says what is known.
TEST(PagedFile, ThePositionOfASmallFileIsInLines) {
  const TempFile file(lines(1, 1000));
  Session session(file);
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("=", kRows - 1, "lines 1-12 of 1000 (1%)"));
  ASSERT_TRUE(session.keys_then_row("G=", kRows - 1, "lines 989-1000 of 1000 (100%)"));
  session.quit();
}

TEST(PagedFile, FollowedItGrowsAndIsCutShort) {
  const TempFile file(lines(1, 100));
  Session session(file, {"--follow"});
  ASSERT_TRUE(session.wait_row(0, "line 1"));
  ASSERT_TRUE(session.keys_then_row("F", kRows - 1, "line 100"));
  file.append(lines(101, 130));
  ASSERT_TRUE(session.wait_row(kRows - 1, "line 130")) << session.screen().text();
  file.write("new 1\nnew 2\n");
  ASSERT_TRUE(session.wait_bottom_row("File truncated")) << session.screen().text();
  EXPECT_EQ(session.row(0), "new 1");
  EXPECT_EQ(session.row(1), "new 2");
  file.append("new 3\n");
  ASSERT_TRUE(session.wait_row(2, "new 3")) << session.screen().text();
  session.quit();
}

// A sparse file of 5 GiB: a page of lines, a hole, and lines at the end past 32 bits of offset.
// Walked from the first line, the numbers of the first page are known and the count is not.
TEST(PagedFile, TheEndOfASparseFilePastFourGiB) {
  const TempFile file(lines(1, 20, "head "));
  constexpr std::uint64_t kSize = 5ull << 30;
  const std::string tail = "\n" + lines(1, 30, "tail ");
  {
    const int fd = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(kSize - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  Session session(file);
  ASSERT_TRUE(session.wait_row(0, "head 1"));
  const std::string page_end = std::to_string(lines(1, 12, "head ").size());
  ASSERT_TRUE(session.keys_then_row("=", kRows - 1,
                                    fmt::format("lines 1-12, byte {} of {} (0%)", page_end, kSize)))
      << session.bottom_row();
  ASSERT_TRUE(session.keys_then_row("G", kRows - 1, "tail 30"));
  EXPECT_EQ(session.row(0), "tail 19");
  ASSERT_TRUE(session.keys_then_row("=", kRows - 1, fmt::format("byte {0} of {0} (100%)", kSize)))
      << session.bottom_row();
  ASSERT_TRUE(session.keys_then_row("?tail 5$\r", 0, "tail 5"));
  ASSERT_TRUE(session.keys_then_row("g", 0, "head 1"));
  session.quit();
}

// With line numbers, G on a large file counts its lines first, with the count's progress in the
// bottom row, and then shows the last numbers.
TEST(PagedFile, NumbersFarDownAreCountedWithProgress) {
  const TempFile file(lines(1, 20, "head "));
  constexpr std::uint64_t kSize = 2ull << 30;
  const std::string tail = "\n" + lines(1, 30, "tail ");
  {
    const int fd = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(kSize - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  Session session(file, {"--numbers"});
  ASSERT_TRUE(session.wait_row(0, "      1 head 1"));
  const std::size_t before = session.output().size();
  // Twenty lines, the hole's one line of zeros, thirty more.
  ASSERT_TRUE(session.keys_then_row("G", kRows - 1, "     51 tail 30")) << session.screen().text();
  EXPECT_NE(session.output().find("Counting lines: ", before), std::string::npos);
  ASSERT_TRUE(session.keys_then_row("=", kRows - 1, "lines 40-51 of 51 (100%)"));
  session.quit();
}

// Every line costs the matcher its whole match limit: Control+C ends the search, the view stays.
TEST(PagedFile, ControlCEndsASearchThatTakesLong) {
  std::string bytes = "first\n";
  for (int i = 0; i < 20000; ++i) bytes += std::string(100, 'a') + '\n';
  const TempFile file(bytes);
  Session session(file);
  ASSERT_TRUE(session.wait_row(0, "first"));
  session.pty().send("/(a|aa)+\\d");
  session.settle(50ms);
  session.pty().send("\r");
  session.settle(150ms);
  session.pty().send("\x03");
  ASSERT_TRUE(session.wait_bottom_row("Search interrupted")) << session.screen().text();
  EXPECT_EQ(session.row(0), "first");
  session.quit();
}

// A file that fits is printed as the page would draw it, gutter and wrap included; one a row
// longer is paged.
TEST(PagedFile, OneScreenOrLess) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> args;
    const char* printed;
  };
  const std::string wide = std::string(70, 'w');
  const Case cases[] = {
      {"two lines", "a\nb\n", {}, "a\r\nb\r\n"},
      {"numbered", "a\nb", {"--numbers"}, "      1 a\r\n      2 b\r\n"},
      {"wrapped", wide + "\n", {"--wrap"}, "www\r\n"},
      {"a row more than the page", lines(1, 13), {}, nullptr},
      {"a row more once wrapped", lines(1, 11) + wide + "\n", {"--wrap"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.bytes);
    std::vector<std::string> args = c.args;
    args.push_back("--quit-if-one-screen");
    Session session(file, args);
    if (c.printed == nullptr) {
      ASSERT_TRUE(session.wait_row(0, "line 1")) << session.screen().text();
      session.quit();
      continue;
    }
    EXPECT_EQ(session.pty().wait_exit(), exited_with(0));
    if (std::string_view(c.name) == "wrapped") {
      EXPECT_EQ(session.output(),
                wide.substr(0, kColumns) + "\r\n" + wide.substr(kColumns) + "\r\n");
    } else {
      EXPECT_EQ(session.output(), c.printed);
    }
  }
}

TEST(PagedFile, NoRegularFileIsRefused) {
  Fifo fifo;
  StreamSession session({"--file=" + fifo.path()}, kRows, kColumns);
  // The host opens the FIFO for reading, which waits for a writer.
  ASSERT_TRUE(fifo.open_for_writing());
  EXPECT_EQ(session.pty().wait_exit(), exited_with(3));
  EXPECT_EQ(session.log(), "not paged: not a regular file\n");
}

}  // namespace
}  // namespace scrivel::testing
