// SPDX-License-Identifier: MIT
#include "bindings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_terminal.hpp"

namespace {

using scrivel::Binding;
using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;
using scrivel::PagerHandle;
using scrivel::testing::FakeTerminal;

using Scrolling = scrivel::testing::WithFakeTerminal;

// Letter case and modifiers count differently for each key. Both q and Q quit, with or without
// Alt, but J and K go to the host although j and k scroll. A plain c is forwarded and needs
// Control to quit; adding Alt still quits, while Control with a capital C is forwarded.
TEST(Bindings, MapKeyPressesToThePagersActions) {
  const Modifiers ctrl = Modifiers::Control;
  const struct {
    const char* name;
    KeyPress press;
    Binding binding;
  } cases[] = {
      {"Enter", {Key::Enter}, Binding::LineDown},
      {"Down", {Key::Down}, Binding::LineDown},
      {"j", {Key::character('j')}, Binding::LineDown},
      {"Control+j (a line feed)", {Key::character('j'), ctrl}, Binding::LineDown},
      {"Shift+Down", {Key::Down, Modifiers::Shift}, Binding::LineDown},
      {"Up", {Key::Up}, Binding::LineUp},
      {"k", {Key::character('k')}, Binding::LineUp},
      {"Home", {Key::Home}, Binding::Top},
      {"End", {Key::End}, Binding::Bottom},
      {"PageUp", {Key::PageUp}, Binding::PageUp},
      {"PageDown", {Key::PageDown}, Binding::PageDown},
      {"q", {Key::character('q')}, Binding::Quit},
      {"Alt+q", {Key::character('q'), Modifiers::Alt}, Binding::Quit},
      {"Shift+Q", {Key::character('Q'), Modifiers::Shift}, Binding::Quit},
      {"Esc", {Key::Esc}, Binding::Quit},
      {"Control+c", {Key::character('c'), ctrl}, Binding::Quit},
      {"Control+Alt+c", {Key::character('c'), ctrl | Modifiers::Alt}, Binding::Quit},
      {"c", {Key::character('c')}, Binding::Forward},
      {"C", {Key::character('C'), Modifiers::Shift}, Binding::Forward},
      {"Control+C", {Key::character('C'), Modifiers::Shift | ctrl}, Binding::Forward},
      {"J", {Key::character('J'), Modifiers::Shift}, Binding::Forward},
      {"K", {Key::character('K'), Modifiers::Shift}, Binding::Forward},
      {"Left", {Key::Left}, Binding::Forward},
      {"Right", {Key::Right}, Binding::Forward},
      {"Backspace", {Key::Backspace}, Binding::Forward},
      {"Tab", {Key::Tab}, Binding::Forward},
      {"Delete", {Key::Delete}, Binding::Forward},
      {"Insert", {Key::Insert}, Binding::Forward},
      {"F1", {Key::function(1)}, Binding::Forward},
      {"F113 has value 'q' but is no character", {Key::function('q')}, Binding::Forward},
      {"Null", {Key::Null}, Binding::Forward},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrivel::binding_of(c.press), c.binding);
  }
}

// Builds a handle with count content lines. A header or footer of 0 lines is left unset rather
// than set to an empty one. The scroll position is stored as given, without a limit, so cases can
// start past the end, such as at 500.
PagerHandle lines(int count, int header, int footer, std::uint64_t scroll) {
  PagerHandle h;
  for (int i = 0; i < count; ++i) h.append("x");
  if (header > 0) h.header.emplace(header, "h");
  if (footer > 0) h.footer.emplace(footer, "f");
  h.scroll = scroll;
  return h;
}

TEST_F(Scrolling, MovesWithinTheBottomLimit) {
  // 24 rows; 100 lines under 3 header lines and 1 footer line: page height 20, bottom limit 80.
  struct {
    const char* name;
    PagerHandle handle;
    Binding binding;
    // The expected position afterwards. Downward moves and End are held to the bottom limit, so
    // Down from 500 gives 80. Upward moves subtract from the position as it stands, so Up from 500
    // gives 499 and PageUp gives 480, both still past the limit. At UINT64_MAX, adding 1 before
    // limiting would wrap to 0 instead of giving 80.
    std::uint64_t scroll;
    // How often the terminal size is asked for: not at all for Up and Home, which need neither
    // page height nor limit, once for Down, End and PageUp, and twice for PageDown, which needs
    // both.
    int queries;
  } cases[] = {
      {"Down from 79", lines(100, 3, 1, 79), Binding::LineDown, 80, 1},
      {"Down from 80 stays", lines(100, 3, 1, 80), Binding::LineDown, 80, 1},
      {"PageDown from 0", lines(100, 3, 1, 0), Binding::PageDown, 20, 2},
      {"PageDown from 70", lines(100, 3, 1, 70), Binding::PageDown, 80, 2},
      {"PageUp from 15", lines(100, 3, 1, 15), Binding::PageUp, 0, 1},
      {"End from 0", lines(100, 3, 1, 0), Binding::Bottom, 80, 1},
      {"Home from 50", lines(100, 3, 1, 50), Binding::Top, 0, 0},
      {"Up from 0 stays", lines(100, 3, 1, 0), Binding::LineUp, 0, 0},
      {"Up from 500", lines(100, 3, 1, 500), Binding::LineUp, 499, 0},
      {"PageUp from 500", lines(100, 3, 1, 500), Binding::PageUp, 480, 1},
      {"Home from 500", lines(100, 3, 1, 500), Binding::Top, 0, 0},
      {"Down from 500 comes back to the limit", lines(100, 3, 1, 500), Binding::LineDown, 80, 1},
      {"PageDown from 500", lines(100, 3, 1, 500), Binding::PageDown, 80, 2},
      {"End from 500", lines(100, 3, 1, 500), Binding::Bottom, 80, 1},
      {"Down at the largest position", lines(100, 3, 1, UINT64_MAX), Binding::LineDown, 80, 1},
      // 10 lines fit in 24 rows: the bottom limit is 0.
      {"Down when everything fits", lines(10, 0, 0, 0), Binding::LineDown, 0, 1},
      {"End when everything fits", lines(10, 0, 0, 0), Binding::Bottom, 0, 1},
      {"PageDown when everything fits", lines(10, 0, 0, 0), Binding::PageDown, 0, 2},
      // Header and footer taller than the screen leave no page: nothing wraps round.
      {"PageDown with no room for content", lines(100, 20, 10, 0), Binding::PageDown, 0, 2},
      {"End with no room for content", lines(100, 20, 10, 0), Binding::Bottom, 100, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake is shared by all cases, so its count starts again for each one.
    fake.queries = 0;
    // Success means the size queries worked, not that the position moved: Up from 0 succeeds as
    // well.
    ASSERT_TRUE(scrivel::scroll(c.handle, c.binding, terminal));
    EXPECT_EQ(c.handle.scroll, c.scroll);
    EXPECT_EQ(fake.queries, c.queries);
  }
}

// The numbers tell the two queries apart: 75 + 20 = 95, held to 90. Using 24 rows for both would
// give 80, and 14 rows for both would give 85.
TEST_F(Scrolling, PageDownTakesItsAmountFromTheFirstQueryAndItsLimitFromTheSecond) {
  // The first query sees 24 rows (page 20), the second 14 (page 10, limit 90).
  int calls = 0;
  terminal.size = [&]() -> scrivel::Result<scrivel::TerminalSize> {
    return scrivel::TerminalSize{80, static_cast<std::uint16_t>(++calls == 1 ? 24 : 14)};
  };
  PagerHandle h = lines(100, 3, 1, 75);
  ASSERT_TRUE(scrivel::scroll(h, Binding::PageDown, terminal));
  EXPECT_EQ(h.scroll, 90u);
}

TEST_F(Scrolling, AFailedSizeQueryLeavesThePositionAlone) {
  const struct {
    const char* name;
    Binding binding;
    // Counted from 1. Failing the second query of PageDown shows that the amount from the first is
    // not applied before the limit is known.
    int failing_query;
  } cases[] = {
      {"Down", Binding::LineDown, 1},
      {"End", Binding::Bottom, 1},
      {"PageUp", Binding::PageUp, 1},
      {"PageDown, first query", Binding::PageDown, 1},
      {"PageDown, second query", Binding::PageDown, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.queries = 0;
    fake.failing_query = c.failing_query;
    // From 40 each of these moves would change the position if it succeeded: Down to 41, End to
    // 80, PageUp to 20 and PageDown to 60. An unchanged 40 therefore proves that nothing was
    // stored.
    PagerHandle h = lines(100, 3, 1, 40);
    EXPECT_FALSE(scrivel::scroll(h, c.binding, terminal));
    EXPECT_EQ(h.scroll, 40u);
  }
}

}  // namespace
