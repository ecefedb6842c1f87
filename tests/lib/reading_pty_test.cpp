// SPDX-License-Identifier: MIT
// Reading as less users do, from the terminal's side: the page keys, sideways scrolling, the
// search prompt and its matches, and Control+Z, with the test host's options all turned on.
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

// The search fixture's content, from the top: "apple one", "Banana two" (red), "cherry three",
// "apple four", "Apple five", "date six", "fig apple seven" (fig green), "grape eight".
TEST(Search, MovesTheFirstMatchAfterTheTopLineToTheTopAndMarksEveryMatch) {
  const struct {
    const char* name;
    std::vector<std::string_view> keys;
    const char* top;     // the first content row afterwards
    const char* bottom;  // the bottom row: a message, or the footer
    std::vector<std::pair<int, const char*>> marked = {};  // rows and their reversed text
  } cases[] = {
      {"forward, the top line itself left out",
       {"/apple\r"},
       "apple four",
       "the footer",
       {{1, "apple"}, {2, "Apple"}, {4, "apple"}}},
      {"a capital letter makes case count",
       {"/Apple\r"},
       "Apple five",
       "the footer",
       {{1, "Apple"}}},
      {"a match in a coloured line, across its colour sequence",
       {"/na two\r"},
       "Banana two",
       "the footer",
       {{1, "na two"}}},
      {"next and previous match", {"/apple\r", "n", "n", "N"}, "Apple five", "the footer"},
      {"the next match goes the way of the prompt, after a previous one too",
       {"/apple\r", "n", "N", "n"},
       "Apple five",
       "the footer"},
      {"after a backward search, the next match is the one above",
       {"G", "?apple\r", "n"},
       "fig apple seven",
       "Search wrapped to the bottom"},
      {"backward wraps round to the bottom",
       {"?grape\r"},
       "grape eight",
       "Search wrapped to the bottom"},
      {"forward wraps round to the top",
       {"G", "/cherry\r"},
       "cherry three",
       "Search wrapped to the top"},
      {"an empty pattern repeats the last search", {"/apple\r", "/\r"}, "Apple five", "the footer"},
      {"an empty pattern with none before", {"/\r"}, "apple one", "No previous pattern"},
      {"not found: the view stays", {"j", "/kiwi\r"}, "Banana two", "Pattern not found: kiwi"},
      {"the message lasts until the next key", {"/kiwi\r", "j"}, "Banana two", "the footer"},
      {"a bad pattern is a message",
       {"/a(\r"},
       "apple one",
       "Bad pattern: missing closing parenthesis"},
      {"Esc on an empty prompt takes the marks away",
       {"/date\r", "/", "\x1b"},
       "date six",
       "the footer",
       {{1, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader({"--fixture=" + fixture("search.txt")}, 8, 40);
    for (const auto keys : c.keys) ASSERT_TRUE(reader.press(keys));
    EXPECT_EQ(reader.screen.row(1), c.top) << reader.screen.text();
    EXPECT_EQ(reader.screen.row(7), c.bottom);
    for (const auto& [row, text] : c.marked) {
      EXPECT_EQ(reader.screen.reversed(row), text) << "row " << row;
    }
    // Nothing typed reached the host.
    EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=40\n");
    reader.quit();
  }
}

TEST(Search, ThePromptEditsItsPatternAndKeepsEveryKeyFromTheHost) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::string row;       // the bottom row: the prompt with its cursor cell
    std::string reversed;  // the cursor cell
  } cases[] = {
      {"typing", {"/", "ab", "c"}, "/abc", " "},
      {"UTF-8 input", {"/", "\xc3\xa4\xe7\x95\x8c"}, "/\xc3\xa4\xe7\x95\x8c", " "},
      {"Backspace", {"/", "abc", "\x7f"}, "/ab", " "},
      {"Backspace over a wide character", {"/", "a\xe7\x95\x8c", "\x7f"}, "/a", " "},
      {"Control+U clears", {"/", "abc", "\x15"}, "/", " "},
      {"Left moves into the pattern", {"/", "abc", "\x1b[D", "\x1b[D"}, "/abc", "b"},
      {"typing at the cursor", {"/", "ac", "\x1b[D", "b"}, "/abc", "c"},
      {"Home and End", {"/", "abc", "\x1b[H"}, "/abc", "a"},
      {"End after Home", {"/", "abc", "\x1b[H", "\x1b[F"}, "/abc", " "},
      {"Right at the end stays", {"/", "ab", "\x1b[C"}, "/ab", " "},
      {"backward prompt", {"?", "q"}, "?q", " "},
      {"a wide character under the cursor at the margin",
       {"/", std::string(38, 'a') + "\xe7\x95\x8c", "\x1b[D"},
       "/" + std::string(37, 'a') + "\xe7\x95\x8c",
       "?"},
      {"a long pattern shows its end, a wide character at the front left out whole",
       {"/", "\xe7\x95\x8c" + std::string(36, 'a') + "\t"},
       "/" + std::string(36, 'a') + "^I",
       " "},
      {"a ^X at the front left out whole",
       {"/", "\t" + std::string(37, 'a')},
       "/" + std::string(37, 'a'),
       " "},
      {"quit keys are typed, not obeyed", {"/", "qQ"}, "/qQ", " "},
      {"a C1 control is not typed",
       {"/",
        "a\xc2\x9b"
        "b"},
       "/ab",
       " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader({"--fixture=" + fixture("search.txt")}, 8, 40);
    for (const auto& keys : c.keys) ASSERT_TRUE(reader.press(keys));
    const std::string row = reader.screen.row(7);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(reader.screen.reversed(7), c.reversed);
    EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=40\n");
    // Esc and Control+C close the prompt and quit nothing; then q quits.
    ASSERT_TRUE(reader.press("\x03"));
    EXPECT_EQ(reader.screen.row(7), "the footer");
    ASSERT_TRUE(reader.press("/x"));
    ASSERT_TRUE(reader.press("\x1b"));
    EXPECT_EQ(reader.screen.row(7), "the footer");
    reader.quit();
  }
}

// A pattern that costs the matcher its whole match limit on every line: Control+C ends the
// search at once, and the view stays.
TEST(Search, ControlCEndsASearchThatTakesLong) {
  const std::string path = ::testing::TempDir() + "/reading_catastrophic.txt";
  {
    std::ofstream out(path);
    out << "--\n";
    for (int i = 0; i < 20000; ++i) out << std::string(100, 'a') << '\n';
    out << "--\n" << kFooter << '\n';
  }
  Reader reader({"--fixture=" + path}, 8, 40);
  ASSERT_TRUE(reader.press("/(a|aa)+\\d"));
  const std::size_t seen = reader.host.output().size();
  reader.host.pty().send("\r");
  reader.host.pty().settle(100ms, 200ms);
  reader.host.pty().send("\x03");
  ASSERT_TRUE(reader.host.pty().wait_for("Search interrupted", 5s, seen));
  reader.host.pty().settle(50ms, 2s);
  reader.screen.feed(std::string_view(reader.host.output()).substr(seen));
  EXPECT_EQ(reader.screen.row(0), std::string(40, 'a'));
  EXPECT_EQ(reader.screen.row(7), "Search interrupted");
  // The match count of that pattern goes in slices short enough for the keys to be served.
  ASSERT_TRUE(reader.press("="));
  EXPECT_TRUE(reader.screen.row(7).starts_with("rows 1-7 of 20000")) << reader.screen.row(7);
  reader.quit();
  std::filesystem::remove(path);
}

TEST(Search, ThePatternOutlivesARefill) {
  Reader reader({"--fixture=" + fixture("search.txt")}, 8, 40);
  ASSERT_TRUE(reader.press("/apple\r"));
  const std::size_t seen = reader.host.output().size();
  reader.host.pty().resize(8, 30);
  ASSERT_TRUE(reader.host.wait_screens(reader.host.screens() + 1));
  VtermScreen narrower(8, 30);
  narrower.feed(std::string_view(reader.host.output()).substr(seen));
  EXPECT_EQ(narrower.row(1), "apple four");
  EXPECT_EQ(narrower.reversed(1), "apple");
  EXPECT_EQ(narrower.reversed(4), "apple");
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

// "rows 1-20 of 100": 24 rows, three header lines and a footer line, 100 content lines.
TEST(Position, TheBottomRowSaysWhereThePageIsUntilTheNextKey) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string_view> keys;
    const char* message;
  } cases[] = {
      {"at the top", {"--lines=100"}, {"="}, "rows 1-20 of 100 (20%)"},
      {"Control+G in the middle", {"--lines=100"}, {"\x1b[6~", "\x07"}, "rows 21-40 of 100 (40%)"},
      {"at the end", {"--lines=100"}, {"G", "="}, "rows 81-100 of 100 (100%)"},
      {"one page of content", {"--lines=10"}, {"="}, "rows 1-10 of 10 (all)"},
      {"no content", {"--lines=0"}, {"="}, "nothing to show"},
      // L15, L25 and so on to L95 match; the second search puts L25 on top.
      {"with a pattern: the match on top",
       {"--lines=100"},
       {"/L.5\r", "/\r", "="},
       "rows 26-45 of 100 (45%), match 2 of 9"},
      {"with a pattern that matches nothing",
       {"--lines=100"},
       {"/zz\r", "="},
       "rows 1-20 of 100 (20%), no matches"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--fixture=" + fixture("tall_header.txt"));
    Reader reader(args, 24, 80);
    for (const auto keys : c.keys) ASSERT_TRUE(reader.press(keys));
    EXPECT_EQ(reader.screen.row(23), c.message) << reader.screen.text();
    EXPECT_EQ(reader.screen.row(0), "H1");
    ASSERT_TRUE(reader.press("k"));
    EXPECT_EQ(reader.screen.row(23), "the footer");
    EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=80\n");
    reader.quit();
  }
}

TEST(Position, AResizeWhileTheMessageShowsSaysTheNewRows) {
  Reader reader({"--fixture=" + fixture("tall_header.txt"), "--lines=100"}, 24, 80);
  ASSERT_TRUE(reader.press("G"));
  ASSERT_TRUE(reader.press("="));
  EXPECT_EQ(reader.screen.row(23), "rows 81-100 of 100 (100%)");
  const std::size_t seen = reader.host.output().size();
  reader.host.pty().resize(14, 80);
  ASSERT_TRUE(reader.host.wait_screens(reader.host.screens() + 1));
  VtermScreen smaller(14, 80);
  smaller.feed(std::string_view(reader.host.output()).substr(seen));
  EXPECT_EQ(smaller.row(13), "rows 81-90 of 100 (90%)");
  reader.quit();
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

namespace {

TEST(Position, TheMatchCountGoesOnBetweenKeysAndSaysHowFarItGot) {
  // Two million lines: "L1", "L10" to "L19" and so on, 1,111,111 of them, match "^L1"; the
  // first slice of the count cannot get through them all.
  Reader reader({"--fixture=" + fixture("tall_header.txt"), "--lines=2000000"}, 24, 80);
  ASSERT_TRUE(reader.press("/^L1\r"));
  ASSERT_EQ(reader.screen.row(3), "L1");
  const std::size_t seen = reader.host.output().size();
  reader.host.pty().send("=");
  // The first message, up to the byte after its count.
  std::string_view first;
  std::size_t end = std::string_view::npos;
  ASSERT_TRUE(reader.host.pty().read_until([&](std::string_view out) {
    first = out.substr(seen);
    const std::size_t at = first.find("match 1 of ");
    if (at == std::string_view::npos) return false;
    end = first.find_first_not_of("0123456789", at + 11);
    return end != std::string_view::npos;
  }));
  EXPECT_EQ(first.substr(end, 1), "+") << first.substr(first.find("match 1 of "), 30);
  // It comes to the end without a key.
  ASSERT_TRUE(
      reader.host.pty().wait_for("rows 2-21 of 2000000 (0%), match 1 of 1111111", 20s, seen));
  reader.quit();
}

}  // namespace
