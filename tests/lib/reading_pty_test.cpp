// SPDX-License-Identifier: MIT
// Reading as less users do, from the terminal's side: the page keys, sideways scrolling,
// Control+Z and the cut at the margin, with the test host's options all turned on.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host_in_pty.hpp"
#include "pty.hpp"
#include "screen.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::fixture;
using scrivel::testing::Host;
using scrivel::testing::kEnter;
using scrivel::testing::kFooter;
using scrivel::testing::kLeave;
using scrivel::testing::process_state;
using scrivel::testing::PtyOptions;
using scrivel::testing::PtyProcess;
using scrivel::testing::Reader;
using scrivel::testing::VtermScreen;

TEST(PageKeys, MoveAsLessDoesAndStopAtTheLimits) {
  // 24 rows, three header lines and a footer line: page height 20, bottom limit 80.
  Reader reader({"--fixture=" + fixture("tall_header.txt"), "--lines=100"}, 24, 80);
  const struct {
    const char* name;
    std::string_view from;  // a key that sets the position first
    std::string_view keys;
    const char* first_line;
  } cases[] = {
      {"Space at the top", "g", " ", "L20"},
      {"f at the top", "g", "f", "L20"},
      {"Control+F at the top", "g", "\x06", "L20"},
      {"Control+V at the top", "g", "\x16", "L20"},
      {"d at the top", "g", "d", "L10"},
      {"Control+D at the top", "g", "\x04", "L10"},
      {"b at the top", "g", "b", "L0"},
      {"Control+B at the top", "g", "\x02", "L0"},
      {"Alt+V at the top", "g", "\x1bv", "L0"},
      {"u at the top", "g", "u", "L0"},
      {"G from the top", "g", "G", "L80"},
      {"> from the top", "g", ">", "L80"},
      {"Space in the middle", "\x1b[6~", " ", "L40"},
      {"b in the middle", "\x1b[6~", "b", "L0"},
      {"Control+U in the middle", "\x1b[6~", "\x15", "L10"},
      {"Alt+V in the middle", "\x1b[6~", "\x1bv", "L0"},
      {"Space at the bottom", "G", " ", "L80"},
      {"Control+F at the bottom", "G", "\x06", "L80"},
      {"d at the bottom", "G", "d", "L80"},
      {"u at the bottom", "G", "u", "L70"},
      {"b at the bottom", "G", "b", "L60"},
      {"g at the bottom", "G", "g", "L0"},
      {"< at the bottom", "G", "<", "L0"},
      {"Control+L redraws in place", "G", "\x0c", "L80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(reader.press("g"));
    ASSERT_TRUE(reader.press(c.from));
    ASSERT_TRUE(reader.press(c.keys));
    EXPECT_EQ(reader.screen.row(0), "H1");
    EXPECT_EQ(reader.screen.row(3), c.first_line) << reader.screen.text();
    EXPECT_EQ(reader.screen.row(23), "the footer");
  }
  // None of them reached the host, and they leave its other keys alone.
  EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=80\n");
  ASSERT_TRUE(reader.host.press("v"));
  EXPECT_TRUE(reader.host.wait_log("key 15 118 0"));
  reader.quit();
}

TEST(Sideways, LeftAndRightMoveTheContentByHalfTheWidth) {
  // Content lines of 95 columns on 40: the offset stops at 55, where they end at the margin.
  Reader reader({"--fixture=" + fixture("long_lines.txt")}, 6, 40);
  const std::string a(30, 'A'), b(30, 'B'), c(30, 'C');
  const auto row = [&](int n) { return fmt::format("row{} ", n) + a + b + c; };
  const struct {
    const char* name;
    std::string_view keys;
    std::size_t offset;
  } cases[] = {
      {"Right", "\x1b[C", 20},
      {"Right again", "\x1b[C", 40},
      {"Right to the end", "\x1b[C", 55},
      {"Right past the end stays", "\x1b[C", 55},
      {"Left", "\x1b[D", 35},
      {"Down keeps the column", "j", 35},
      {"Home goes back to the start", "\x1b[H", 0},
      {"Left at 0 stays", "\x1b[D", 0},
  };
  int top = 0;
  for (const auto& step : cases) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(reader.press(step.keys));
    if (step.keys == "j") ++top;
    if (step.keys == "\x1b[H") top = 0;
    EXPECT_EQ(reader.screen.row(1), row(top).substr(step.offset, 40)) << reader.screen.text();
    // Header and footer do not move.
    EXPECT_EQ(reader.screen.row(0), "Title " + std::string(34, 't'));
    EXPECT_EQ(reader.screen.row(5), "the footer " + std::string(29, 'f'));
  }
  reader.quit();
}

TEST(Sideways, TheFirstVisibleCharacterHasItsColourAndAResizeKeepsTheOffset) {
  Reader reader({"--fixture=" + fixture("colours.txt")}, 5, 40);
  const auto red = reader.screen.foreground(1, 0);
  ASSERT_TRUE(red.has_value());
  ASSERT_TRUE(reader.press("\x1b[C"));
  EXPECT_EQ(reader.screen.row(1), std::string(20, 'r') + std::string(20, 'g'));
  EXPECT_EQ(reader.screen.foreground(1, 0), red);
  const auto green = reader.screen.foreground(1, 20);
  ASSERT_TRUE(green.has_value());
  EXPECT_NE(green, red);

  const std::size_t seen = reader.host.output().size();
  reader.host.pty().resize(5, 50);
  ASSERT_TRUE(reader.host.wait_screens(reader.host.screens() + 1));
  VtermScreen wider(5, 50);
  wider.feed(std::string_view(reader.host.output()).substr(seen));
  EXPECT_EQ(wider.row(1), std::string(20, 'r') + std::string(30, 'g'));
  EXPECT_EQ(wider.foreground(1, 0), red);
  reader.quit();
}

// Control+Z as a shell's job sees it: stopped with the terminal given back, and on the continue
// the terminal taken again and the screen drawn whole, with the prompt or the help page that was
// open.
struct SuspendCase {
  const char* name;
  std::string_view before;  // keys pressed before Control+Z
  int row;
  const char* shown;  // that row after the continue
};

TEST(Suspend, ControlZStopsTheJobAndTheContinueDrawsAgain) {
  const SuspendCase cases[] = {
      {"page", "", 2, "alpha"},
      {"prompt", "/al", 5, "/al"},
      {"help page", "h", 2, "Keys (any other key goes back):"},
  };
  for (const SuspendCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options{6, 40, {}, {}};
    options.as_job = true;
    PtyProcess host({SCRIVEL_PAGER_HOST, "--reading", "--fixture=" + fixture("framed.txt")},
                    options);
    ASSERT_TRUE(host.wait_for(kFooter));
    const pid_t job = host.wait_for_job();
    ASSERT_GT(job, 0);
    const auto stopped = [job] { return process_state(job) == 'T'; };
    if (!c.before.empty()) {
      host.send(c.before);
      host.settle(50ms, 2s);
    }

    std::size_t seen = host.output().size();
    host.send("\x1a");
    bool was_stopped = false;
    for (int i = 0; i < 500 && !(was_stopped = stopped()); ++i) host.settle(10ms, 10ms);
    ASSERT_TRUE(was_stopped);
    host.settle(50ms, 500ms);
    EXPECT_EQ(host.output().substr(seen), kLeave);

    seen = host.output().size();
    ::kill(job, SIGCONT);
    ASSERT_TRUE(host.wait_for("Title one", 5s, seen));
    host.settle(50ms, 2s);
    EXPECT_TRUE(std::string_view(host.output()).substr(seen).starts_with(kEnter));
    VtermScreen screen(6, 40);
    screen.feed(std::string_view(host.output()).substr(seen));
    EXPECT_EQ(screen.row(0), "Title one");
    EXPECT_EQ(screen.row(c.row), c.shown);
    // Control+C closes the prompt or the help page; q then quits.
    if (!c.before.empty()) host.send("\x03");
    host.settle(50ms, 2s);
    host.send("q");
    EXPECT_EQ(host.wait_exit(), exited_with(0));
  }
}

}  // namespace

namespace {

TEST(Margin, LinesAreCutAtTheLastColumnAndTheirColoursCarryOn) {
  // Ten columns; the fixture's content, row by row, and what a row shows.
  Host host({"--fixture=" + fixture("margin.txt")}, 10, 10);
  ASSERT_TRUE(host.wait_screens(1));
  VtermScreen screen(10, 10);
  screen.feed(host.output());
  const struct {
    const char* name;
    int row;
    const char* shown;
  } rows[] = {
      {"plain", 1, "plain text"},
      {"SGR before and after the margin", 2, "red before"},
      {"a line after one that set a colour past the margin", 3, "after"},
      {"a wide character that does not fit the last column", 4, "123456789"},
      {"tabs to multiples of 8", 5, "a       b"},
      {"an OSC 8 link", 6, "linklinkli"},
      {"a coloured line that fits exactly", 7, "abcdefghij"},
      {"after a reset at the end of a line", 8, "zz"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(screen.row(r.row), r.shown) << screen.text();
  }
  const auto red = screen.foreground(2, 0);
  const auto green = screen.foreground(3, 0);
  ASSERT_TRUE(red && green);
  EXPECT_NE(red, green) << "the green set past the margin of row 2 colours row 3";
  EXPECT_TRUE(screen.foreground(7, 9).has_value());
  EXPECT_FALSE(screen.foreground(8, 0).has_value());
  EXPECT_EQ(screen.row(9), "the footer");
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
}

// A DCS, OSC or APC that its line leaves open would take the rows after it as its string: it is
// not written, and every row after it shows. Another sequence inside a DCS does not end it.
TEST(Margin, AnEscapeStringLeftOpenByItsLineTakesNothingAfterIt) {
  Host host({"--fixture=" + fixture("open_strings.txt")}, 11, 20);
  ASSERT_TRUE(host.wait_screens(1));
  VtermScreen screen(11, 20);
  screen.feed(host.output());
  const std::vector<std::string> expected = {"Title",    "r1", "r2 after", "r3", "r4 after",  "r5",
                                             "r6 after", "r7", "r8 after", "",   "the footer"};
  EXPECT_EQ(screen.rows(), expected) << screen.text();
  // libvterm ends an open string at the next ESC, where tmux goes on taking bytes into it, so the
  // bytes written are checked too.
  EXPECT_EQ(host.output().find("dcs"), std::string::npos);
  EXPECT_EQ(host.output().find("title"), std::string::npos);
  EXPECT_EQ(host.output().find("red"), std::string::npos);
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
}

}  // namespace
