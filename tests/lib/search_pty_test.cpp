// SPDX-License-Identifier: MIT
// The search and the position from the terminal's side: the prompt and its editing, the matches
// marked, a long search ended, and the bottom row that says where the page is and counts the
// matches, with the test host's options all turned on.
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
