// SPDX-License-Identifier: MIT
#include "screen_scroll.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../support/screen.hpp"
#include "fake_terminal.hpp"
#include "pager_state.hpp"
#include "screen.hpp"
#include "scrivel/pager.hpp"

namespace {

using scrivel::PagerHandle;
using scrivel::testing::VtermScreen;

// Moves a pager a few lines at a time and draws it onto two virtual terminals, one built up from
// the bytes actually written and one erased and redrawn whole before each comparison. The two must
// look alike after each step, so a scroll that leaves a stale row or attribute behind shows up as
// a difference. The shown screen carries over from step to step, which makes the order of steps
// part of each case. A second test calls scrolled_screen directly and fixes the exact escape
// sequences, along with the situations in which it declines and returns nullopt.
constexpr int kRows = 8;
constexpr int kColumns = 30;

// What a user sees on one screen: every row's text and each cell's colour, bold and reverse.
std::string picture(const VtermScreen& screen) {
  // A row gives its text, a bar, then three characters for each of its 30 cells, so an attribute
  // on a blank cell counts although the row's text doesn't show it.
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    out += screen.row(row) + "|";
    for (int column = 0; column < kColumns; ++column) {
      const auto colour = screen.foreground(row, column);
      // The colour is reduced to one letter taken from its red part: 205 % 26 is 23, which gives
      // 'x'. A cell without a foreground colour gives a dot.
      out += colour ? static_cast<char>('a' + colour->red % 26) : '.';
      out += screen.bold(row, column) ? 'B' : '.';
      out += screen.reverse(row, column) ? 'R' : '.';
    }
    out += "\n";
  }
  return out;
}

struct Step {
  int by;         // lines the top moves
  bool scrolled;  // drawn as a scroll of the last screen, not whole
  // The message is assigned before each draw, so a step that leaves it empty also clears the one
  // from the step before.
  std::string message = {};
};

struct ScrollCase {
  const char* name;
  std::vector<std::string> lines;
  std::optional<std::vector<std::string>> header;
  std::optional<std::vector<std::string>> footer;
  std::vector<Step> steps;
};

std::vector<std::string> numbered(int count, const std::string& before = "",
                                  const std::string& after = "") {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(before + "line " + std::to_string(i) + after);
  return lines;
}

// After each step the terminal, fed every byte the pager wrote, shows what it shows when every
// screen is written whole, and the step was drawn by scrolling exactly where it could be.
TEST(ScreenScroll, AScrolledScreenShowsWhatTheWholeOneShows) {
  // From position 0 these put the top at 1, 2, 1 and 2.
  const std::vector<Step> down_and_up = {{1, true}, {1, true}, {-1, true}, {1, true}};
  // With 8 rows and a one-row footer, 7 content rows remain. In the last-page case 8 lines fill
  // them at top 1, but top 2 leaves a blank row, so that step and the step back from it are both
  // drawn whole.
  ScrollCase cases[] = {
      {"plain lines under a footer, down and up", numbered(40), std::nullopt, {{":"}}, down_and_up},
      {"a header of two rows stays put",
       numbered(40),
       {{"head 1", "head 2"}},
       {{"foot"}},
       down_and_up},
      {"lines that close their colours",
       numbered(40, "\x1b[31m", "\x1b[m \x1b[1;7mbold\x1b[22;27m"),
       std::nullopt,
       {{":"}},
       down_and_up},
      {"a line that leaves bold on: the rows after it depend on it",
       [] {
         auto lines = numbered(40);
         lines[3] = "\x1b[1mbold on";
         return lines;
       }(),
       std::nullopt,
       {{":"}},
       {{1, false}, {1, false}}},
      {"a line with a cursor move in it",
       [] {
         auto lines = numbered(40);
         // The line is visible at tops 0 and 1. The jump to 6 is too far to scroll, and only the
         // step from 6 to 7 has both screens free of it.
         lines[2] = "a\x1b[Hb";
         return lines;
       }(),
       std::nullopt,
       {{":"}},
       {{1, false}, {5, false}, {1, true}}},
      {"two lines at a time, and none",
       numbered(40),
       std::nullopt,
       {{":"}},
       {{2, false}, {0, false}, {1, true}}},
      {"no footer: the bottom row is a content row",
       numbered(40),
       std::nullopt,
       std::nullopt,
       {{1, false}, {1, false}}},
      {"a footer of two rows",
       numbered(40),
       std::nullopt,
       {{"f1", "\x1b[7mf2\x1b[27m"}},
       down_and_up},
      {"the bottom row says something else at the same time",
       numbered(40),
       std::nullopt,
       {{":"}},
       {{1, true, "a message"}, {1, true}, {-1, true, "another"}}},
      {"into the last page, where rows go blank",
       numbered(8),
       std::nullopt,
       {{":"}},
       {{1, true}, {1, false}, {-1, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scrivel::testing::FakeTerminal fake;
    fake.rows = kRows;
    fake.columns = kColumns;
    scrivel::Terminal terminal = fake.record();
    PagerHandle handle;
    for (const auto& line : c.lines) handle.append(line);
    handle.header = c.header;
    handle.footer = c.footer;
    scrivel::detail::PagerState& state = scrivel::detail::state_of(handle);
    // Set before the first draw, as the steps that expect a scroll depend on it.
    state.options.scroll_in_place = true;
    std::string bytes;
    // `shown` takes what the pager wrote, `whole` what it writes without scroll_in_place.
    VtermScreen shown(kRows, kColumns);
    VtermScreen whole(kRows, kColumns);
    // There is no earlier screen to scroll from, so this draw goes out whole and gives both
    // virtual terminals the same start.
    ASSERT_TRUE(scrivel::draw_screen(handle, terminal, bytes));
    shown.feed(fake.written());
    whole.feed(fake.written());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      // The position is unsigned and a step may be -1, so the sum is made in signed arithmetic and
      // converted back.
      handle.scroll =
          static_cast<std::uint64_t>(static_cast<std::int64_t>(handle.scroll) + step.by);
      state.bottom.message = step.message;
      // Without this, written() would still hold the previous steps' bytes, including the first
      // erase, and the check for a scroll would fail.
      fake.writes.clear();
      ASSERT_TRUE(scrivel::draw_screen(handle, terminal, bytes));
      const std::string written = fake.written();
      // A missing erase sequence is the sign that the step was drawn as a scroll.
      EXPECT_EQ(written.find("\x1b[2J") == std::string::npos, step.scrolled) << written;
      shown.feed(written);
      whole.feed("\x1b[2J" + state.drawn.bytes);
      EXPECT_EQ(picture(shown), picture(whole));
    }
  }
}

TEST(ScreenScroll, TheBytesOfAScrollDownAndUp) {
  const scrivel::TerminalSize size{10, 5};
  const auto row = [](int n) { return "\x1b[" + std::to_string(n) + ";1H"; };
  const std::string screen =
      row(1) + "a" + row(2) + "b" + row(3) + "c" + row(4) + "d" + row(5) + ":";
  const scrivel::DrawnScreen last{screen, size, true};
  // Content is terminal rows 1 to 4, and row 5 is the footer.
  const scrivel::ContentRows content{0, 4};

  const std::string down = row(1) + "b" + row(2) + "c" + row(3) + "d" + row(4) + "e" + row(5) + ":";
  // Attributes are reset, scrolling is confined to rows 1 to 4, and a newline on row 4 pushes them
  // up by one. The region is then lifted, "e" fills the freed row, and the bottom row is erased
  // and rewritten.
  EXPECT_EQ(scrivel::scrolled_screen(last, down, size, content),
            "\x1b[0m\x1b[1;4r" + row(4) + "\n\x1b[r" + row(4) + "e" + row(5) + "\x1b[0m\x1b[2K" +
                row(5) + ":");
  const std::string up = row(1) + "z" + row(2) + "a" + row(3) + "b" + row(4) + "c" + row(5) + ":";
  // Going up, the reverse index on row 1 pushes the region down instead, and the freed top row
  // takes "z".
  EXPECT_EQ(scrivel::scrolled_screen(last, up, size, content),
            "\x1b[0m\x1b[1;4r" + row(1) + "\x1bM\x1b[r" + row(1) + "z" + row(5) + "\x1b[0m\x1b[2K" +
                row(5) + ":");

  // Nothing to scroll from: a screen not known to be shown, or shown at another size.
  EXPECT_EQ(scrivel::scrolled_screen({screen, size, false}, down, size, content), std::nullopt);
  EXPECT_EQ(scrivel::scrolled_screen({screen, {10, 6}, true}, down, size, content), std::nullopt);
  // A footer that changed is not scrolled past.
  const std::string other_footer = down.substr(0, down.size() - 1) + "F";
  // With three content rows, row 4 counts as footer. It went from "d" to "e", and only the bottom
  // row may differ.
  const scrivel::ContentRows three{0, 3};
  EXPECT_EQ(scrivel::scrolled_screen(last, other_footer, size, three), std::nullopt);
}

}  // namespace
