// SPDX-License-Identifier: MIT
// The key list page as the terminal paints it, with the test host's options all turned on: the
// whole list where it fits, in one column or two, and at every size a way to see the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_in_pty.hpp"
#include "pty.hpp"
#include "screen.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::fixture;
using scrivel::testing::Reader;
using Rows = std::vector<std::string>;

// The whole key list of the test host, as an 80-column screen paints it in one column.
const Rows kKeyList = {
    "Keys (any other key goes back):",
    "",
    "Down, j, Enter, Ctrl-J              down one line",
    "Up, k                               up one line",
    "PageDown, Space, f, Ctrl-F, Ctrl-V  down one page",
    "PageUp, b, Ctrl-B, Alt-V            up one page",
    "d, Ctrl-D                           down half a page",
    "u, Ctrl-U                           up half a page",
    "Home, g, <                          the top",
    "End, G, >                           the last page",
    "Right, Left                         half a width sideways",
    "/                                   search forward",
    "?                                   search backward",
    "n                                   next match",
    "N                                   previous match",
    "=, Ctrl-G                           where the page is",
    "h, F1                               this list of keys",
    "Ctrl-L                              draw the screen again",
    "Ctrl-Z                              suspend",
    "q, Q, Esc, Ctrl-C                   quit",
    "x                                   the host's own key",
};

TEST(KeyList, ListsEveryKeyBetweenHeaderAndFooterAndAnyKeyGoesBack) {
  Reader reader({"--fixture=" + fixture("framed.txt"), "--lines=50"}, 24, 80);
  ASSERT_TRUE(reader.press("\x1b[6~"));
  ASSERT_TRUE(reader.press("h"));
  Rows expected = {"Title one", "Title two"};
  expected.insert(expected.end(), kKeyList.begin(), kKeyList.end());
  expected.push_back("the footer");
  EXPECT_EQ(reader.screen.rows(), expected) << reader.screen.text();
  // q goes back rather than quitting, to the same position.
  ASSERT_TRUE(reader.press("q"));
  EXPECT_EQ(reader.screen.row(2), "L21");
  ASSERT_TRUE(reader.press("\x1bOP"));  // F1
  EXPECT_EQ(reader.screen.row(2), kKeyList[0]);
  // The whole list is on the page, so a scroll key goes back too.
  ASSERT_TRUE(reader.press("j"));
  EXPECT_EQ(reader.screen.row(2), "L21");
  ASSERT_TRUE(reader.press("h"));
  ASSERT_TRUE(reader.press("x"));
  EXPECT_EQ(reader.screen.row(2), "L21");
  EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=80\n");
  reader.quit();
}

// Each screen as the keys after h leave it. A list too long for one column goes into two where
// the width allows, each column with its keys wrapped to leave every action whole; where it
// cannot, one column scrolls, and while rows are left below, the last row says how to see them.
TEST(KeyList, EverySizeShowsTheWholeListOrSaysHowToSeeTheRest) {
  const struct {
    const char* name;
    int rows, columns;
    const char* fixture;
    std::vector<std::string_view> keys;  // pressed after h
    Rows screen;
  } cases[] = {
      {"80x20: two columns",
       20,
       80,
       "framed.txt",
       {},
       {"Title one",
        "Title two",
        "Keys (any other key goes back):",
        "",
        "Down, j, Enter,       down one line      Right, Left      half a width sideways",
        "Ctrl-J                                   /                search forward",
        "Up, k                 up one line        ?                search backward",
        "PageDown, Space, f,   down one page      n                next match",
        "Ctrl-F, Ctrl-V                           N                previous match",
        "PageUp, b, Ctrl-B,    up one page        =, Ctrl-G        where the page is",
        "Alt-V                                    h, F1            this list of keys",
        "d, Ctrl-D             down half a page   Ctrl-L           draw the screen again",
        "u, Ctrl-U             up half a page     Ctrl-Z           suspend",
        "Home, g, <            the top            q, Q, Esc,       quit",
        "End, G, >             the last page      Ctrl-C",
        "                                         x                the host's own key",
        "",
        "",
        "",
        "the footer"}},
      {"60x24: one column, the long keys wrapped, the actions aligned",
       24,
       60,
       "framed.txt",
       {},
       {"Title one",
        "Title two",
        "Keys (any other key goes back):",
        "",
        "Down, j, Enter, Ctrl-J          down one line",
        "Up, k                           up one line",
        "PageDown, Space, f, Ctrl-F,     down one page",
        "Ctrl-V",
        "PageUp, b, Ctrl-B, Alt-V        up one page",
        "d, Ctrl-D                       down half a page",
        "u, Ctrl-U                       up half a page",
        "Home, g, <                      the top",
        "End, G, >                       the last page",
        "Right, Left                     half a width sideways",
        "/                               search forward",
        "?                               search backward",
        "n                               next match",
        "N                               previous match",
        "=, Ctrl-G                       where the page is",
        "h, F1                           this list of keys",
        "Ctrl-L                          draw the screen again",
        "Ctrl-Z                          suspend",
        "more: j/k, Space",
        "the footer"}},
      {"60x24 at the end: no row is left below",
       24,
       60,
       "framed.txt",
       {"G"},
       {"Title one",
        "Title two",
        "",
        "Down, j, Enter, Ctrl-J          down one line",
        "Up, k                           up one line",
        "PageDown, Space, f, Ctrl-F,     down one page",
        "Ctrl-V",
        "PageUp, b, Ctrl-B, Alt-V        up one page",
        "d, Ctrl-D                       down half a page",
        "u, Ctrl-U                       up half a page",
        "Home, g, <                      the top",
        "End, G, >                       the last page",
        "Right, Left                     half a width sideways",
        "/                               search forward",
        "?                               search backward",
        "n                               next match",
        "N                               previous match",
        "=, Ctrl-G                       where the page is",
        "h, F1                           this list of keys",
        "Ctrl-L                          draw the screen again",
        "Ctrl-Z                          suspend",
        "q, Q, Esc, Ctrl-C               quit",
        "x                               the host's own key",
        "the footer"}},
      {"80x10: a page at a time",
       10,
       80,
       "framed.txt",
       {"j"},
       {"Title one", "Title two", "", "Down, j, Enter, Ctrl-J              down one line",
        "Up, k                               up one line",
        "PageDown, Space, f, Ctrl-F, Ctrl-V  down one page",
        "PageUp, b, Ctrl-B, Alt-V            up one page",
        "d, Ctrl-D                           down half a page", "more: j/k, Space", "the footer"}},
      {"80x10 at the end",
       10,
       80,
       "framed.txt",
       {"G"},
       {"Title one", "Title two", "N                                   previous match",
        "=, Ctrl-G                           where the page is",
        "h, F1                               this list of keys",
        "Ctrl-L                              draw the screen again",
        "Ctrl-Z                              suspend", "q, Q, Esc, Ctrl-C                   quit",
        "x                                   the host's own key", "the footer"}},
      {"40x8",
       8,
       40,
       "footer_only.txt",
       {},
       {"Keys (any other key goes back):", "", "Down, j, Enter,       down one line", "Ctrl-J",
        "Up, k                 up one line", "PageDown, Space, f,   down one page",
        "more: j/k, Space", "the footer"}},
      {"40x8, two rows down",
       8,
       40,
       "footer_only.txt",
       {"j", "j"},
       {"Down, j, Enter,       down one line", "Ctrl-J", "Up, k                 up one line",
        "PageDown, Space, f,   down one page", "Ctrl-F, Ctrl-V",
        "PageUp, b, Ctrl-B,    up one page", "more: j/k, Space", "the footer"}},
      // Nothing goes past the right margin: autowrap is off, so anything past it would have
      // landed in the last column; every row is written cut.
      {"10x4", 4, 10, "footer_only.txt", {}, {"Keys (any", "", "more: j/k,", "the footer"}},
      {"10x4, a row down",
       4,
       10,
       "footer_only.txt",
       {"j"},
       {"", "Down,  dow", "more: j/k,", "the footer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader({"--fixture=" + fixture(c.fixture), "--lines=50"}, c.rows, c.columns);
    ASSERT_TRUE(reader.press("h"));
    for (const auto keys : c.keys) ASSERT_TRUE(reader.press(keys));
    EXPECT_EQ(reader.screen.rows(), c.screen) << reader.screen.text();
    // Any key that does not scroll goes back.
    ASSERT_TRUE(reader.press("a"));
    EXPECT_EQ(reader.screen.row(c.fixture == std::string_view("framed.txt") ? 2 : 0), "L0");
    reader.quit();
  }
}

// The keys and the action of an entry of the 80-column list.
std::pair<std::string, std::string> entry_of(const std::string& row) {
  const std::size_t key_end = row.find("  ");
  return {row.substr(0, key_end), row.substr(row.find_first_not_of(' ', key_end))};
}

TEST(KeyList, AtThirtyColumnsEveryEntryShowsTheStartOfWhatItsKeysDo) {
  Reader reader({"--fixture=" + fixture("footer_only.txt"), "--lines=50"}, 24, 30);
  ASSERT_TRUE(reader.press("h"));
  Rows seen = reader.screen.rows();
  ASSERT_TRUE(reader.press("G"));
  const Rows end = reader.screen.rows();
  seen.insert(seen.end(), end.begin(), end.end());
  for (std::size_t line = 2; line < kKeyList.size(); ++line) {
    SCOPED_TRACE(kKeyList[line]);
    const auto [keys, action] = entry_of(kKeyList[line]);
    const std::string first_key = keys.substr(0, keys.find(','));
    const auto row = std::ranges::find_if(seen, [&](const std::string& r) {
      return r.starts_with(first_key) && r.size() > 17 &&
             r.substr(17).starts_with(action.substr(0, std::min<std::size_t>(8, action.size())));
    });
    EXPECT_NE(row, seen.end()) << reader.screen.text();
  }
  ASSERT_TRUE(reader.press("x"));
  reader.quit();
}

// A host that takes Enter and q and unbinds j: Enter and q go to it, j to nobody, none of them is
// in the key list any more, and Control+C, which no host can take, still quits.
TEST(KeyList, AKeyTheHostTakesGoesToItAndLeavesTheList) {
  Reader reader({"--fixture=" + fixture("framed.txt"), "--lines=50", "--take=Enter", "--take=q",
                 "--unbind=j"},
                24, 80);
  ASSERT_TRUE(reader.press("\r"));
  EXPECT_TRUE(reader.host.wait_log("key 1 0 0\nrefresh 2"));
  EXPECT_EQ(reader.screen.row(2), "L0");
  const std::size_t screens = reader.host.screens();
  reader.host.pty().send("j");
  reader.host.pty().settle(100ms, 1s);
  EXPECT_EQ(reader.host.screens(), screens);
  ASSERT_TRUE(reader.press("h"));
  EXPECT_EQ(reader.screen.row(4), "Down, Ctrl-J                        down one line");
  EXPECT_EQ(reader.screen.row(21), "Q, Esc, Ctrl-C                      quit");
  ASSERT_TRUE(reader.press("x"));
  ASSERT_TRUE(reader.press("q"));
  EXPECT_TRUE(reader.host.wait_log("key 15 113 0\nrefresh 3"));
  EXPECT_EQ(reader.host.log().find("key 15 106"), std::string::npos);
  reader.host.pty().send("\x03");
  EXPECT_EQ(reader.host.pty().wait_exit(), scrivel::testing::exited_with(0));
}

}  // namespace
