// SPDX-License-Identifier: MIT
// The page's scroll keys over a fake terminal: where each leaves the position, and how many size
// queries it makes.
#include "scrolling.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_terminal.hpp"

namespace {

using scrivel::Action;
using scrivel::PagerHandle;

using Scrolling = scrivel::testing::WithFakeTerminal;

// Runs single scroll actions on pagers built here and compares the resulting position with a limit
// worked out from the content, header, footer and terminal height. A count of 0 leaves the header
// or footer absent. The later tests change or fail the size between the two queries of a page
// down, to show which query decides what and that a failure moves nothing.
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
    Action action;
    std::uint64_t scroll;
    int queries;
  } cases[] = {
      {"Down from 79", lines(100, 3, 1, 79), Action::LineDown, 80, 1},
      {"Down from 80 stays", lines(100, 3, 1, 80), Action::LineDown, 80, 1},
      {"PageDown from 0", lines(100, 3, 1, 0), Action::PageDown, 20, 2},
      {"PageDown from 70", lines(100, 3, 1, 70), Action::PageDown, 80, 2},
      {"PageUp from 15", lines(100, 3, 1, 15), Action::PageUp, 0, 1},
      {"End from 0", lines(100, 3, 1, 0), Action::Bottom, 80, 1},
      {"Home from 50", lines(100, 3, 1, 50), Action::Top, 0, 0},
      {"Up from 0 stays", lines(100, 3, 1, 0), Action::LineUp, 0, 0},
      {"Up from 500", lines(100, 3, 1, 500), Action::LineUp, 499, 0},
      {"PageUp from 500", lines(100, 3, 1, 500), Action::PageUp, 480, 1},
      {"Home from 500", lines(100, 3, 1, 500), Action::Top, 0, 0},
      {"Down from 500 comes back to the limit", lines(100, 3, 1, 500), Action::LineDown, 80, 1},
      {"PageDown from 500", lines(100, 3, 1, 500), Action::PageDown, 80, 2},
      {"End from 500", lines(100, 3, 1, 500), Action::Bottom, 80, 1},
      {"Down at the largest position", lines(100, 3, 1, UINT64_MAX), Action::LineDown, 80, 1},
      // 10 lines fit in 24 rows: the bottom limit is 0.
      {"Down when everything fits", lines(10, 0, 0, 0), Action::LineDown, 0, 1},
      {"End when everything fits", lines(10, 0, 0, 0), Action::Bottom, 0, 1},
      {"PageDown when everything fits", lines(10, 0, 0, 0), Action::PageDown, 0, 2},
      // Header and footer taller than the screen leave no page: nothing wraps round.
      {"PageDown with no room for content", lines(100, 20, 10, 0), Action::PageDown, 0, 2},
      {"End with no room for content", lines(100, 20, 10, 0), Action::Bottom, 100, 1},
  };
  // Not const, because scroll changes the handle's position.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter runs on across cases, so it starts again for each.
    fake.queries = 0;
    ASSERT_TRUE(scrivel::scroll(c.handle, c.action, terminal));
    EXPECT_EQ(c.handle.scroll, c.scroll);
    EXPECT_EQ(fake.queries, c.queries);
  }
}

TEST_F(Scrolling, PageDownTakesItsAmountFromTheFirstQueryAndItsLimitFromTheSecond) {
  // The first query sees 24 rows (page 20), the second 14 (page 10, limit 90).
  int calls = 0;
  terminal.size = [&]() -> scrivel::Result<scrivel::TerminalSize> {
    return scrivel::TerminalSize{80, static_cast<std::uint16_t>(++calls == 1 ? 24 : 14)};
  };
  PagerHandle h = lines(100, 3, 1, 75);
  ASSERT_TRUE(scrivel::scroll(h, Action::PageDown, terminal));
  // 75 + 20 is 95, held to 100 - 10 = 90. The first size alone would give 80 and the second alone
  // 85, so 90 proves that both are used.
  EXPECT_EQ(h.scroll, 90u);
}

TEST_F(Scrolling, AFailedSizeQueryLeavesThePositionAlone) {
  const struct {
    const char* name;
    Action action;
    int failing_query;
  } cases[] = {
      {"Down", Action::LineDown, 1},
      {"End", Action::Bottom, 1},
      {"PageUp", Action::PageUp, 1},
      {"PageDown, first query", Action::PageDown, 1},
      {"PageDown, second query", Action::PageDown, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset so that failing_query counts from this case's first query.
    fake.queries = 0;
    fake.failing_query = c.failing_query;
    PagerHandle h = lines(100, 3, 1, 40);
    EXPECT_FALSE(scrivel::scroll(h, c.action, terminal));
    // When the second query of a page down fails, the amount of 20 is already known, yet the
    // position must stay at 40 and not become 60.
    EXPECT_EQ(h.scroll, 40u);
  }
}

}  // namespace
