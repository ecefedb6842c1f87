// SPDX-License-Identifier: MIT
#include "screen.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "fake_terminal.hpp"
#include "scrivel/pager.hpp"

namespace {

using scrivel::PagerHandle;
using scrivel::testing::FakeTerminal;

using Screen = scrivel::testing::WithFakeTerminal;

// Checks the exact bytes draw_screen sends: an erase, then one write in which each drawn line
// follows a cursor move to the start of its one-based row. Blank rows get no bytes, so the
// expected strings simply skip them. The fixture's fake terminal supplies the size, records the
// writes and can fail a chosen size query, while handle_of and ten_lines build the pagers to draw.
// Other tests cover failure, where the last screen must survive running out of memory, and
// page_height, whose result must stop at zero.
std::string move(int row) {
  return "\x1b[" + std::to_string(row) + ";1H";
}

// An absent header or footer is nullopt, while an empty vector is present but has no lines. The
// scroll position is stored unchecked, so cases can place it far past the end.
PagerHandle handle_of(std::optional<std::vector<std::string>> header,
                      std::vector<std::string> buffer,
                      std::optional<std::vector<std::string>> footer, std::uint64_t scroll) {
  PagerHandle h;
  h.header = std::move(header);
  for (const auto& line : buffer) h.append(line);
  h.footer = std::move(footer);
  h.scroll = scroll;
  return h;
}

std::vector<std::string> ten_lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

// The width isn't part of a case: all of them run at the fake's 80 columns, which is where the
// 200-character line is cut.
struct DrawCase {
  const char* name;
  std::uint16_t rows;
  PagerHandle handle;
  std::string screen;  // what the second write carries, after the erase
};

TEST_F(Screen, WritesTheEraseThenTheWholeScreenInTwoWrites) {
  // Content gets the rows left between header and footer: 6 - 2 - 1 leaves 3, so scroll 4 shows L4
  // to L6. The footer is placed from the bottom, so three footer lines on 2 rows would start at
  // row 0; F1 is dropped and F2 and F3 overwrite the header.
  DrawCase cases[] = {
      {"six rows, two header lines, one footer line, scroll 4", 6,
       handle_of({{"T1", "T2"}}, ten_lines(), {{"B"}}, 4),
       move(1) + "T1" + move(2) + "T2" + move(3) + "L4" + move(4) + "L5" + move(5) + "L6" +
           move(6) + "B"},
      {"the same at scroll 8: two content lines, a blank row", 6,
       handle_of({{"T1", "T2"}}, ten_lines(), {{"B"}}, 8),
       move(1) + "T1" + move(2) + "T2" + move(3) + "L8" + move(4) + "L9" + move(6) + "B"},
      {"scroll at the end: header and footer only", 6,
       handle_of({{"T1", "T2"}}, ten_lines(), {{"B"}}, 10),
       move(1) + "T1" + move(2) + "T2" + move(6) + "B"},
      {"scroll far past the end", 6, handle_of({{"T1"}}, ten_lines(), std::nullopt, 1u << 30),
       move(1) + "T1"},
      {"header and footer fill the screen: footer starts on row H", 3,
       handle_of({{"T1", "T2"}}, ten_lines(), {{"B"}}, 0),
       move(1) + "T1" + move(2) + "T2" + move(3) + "B"},
      {"empty header and footer draw as absent ones", 3, handle_of({{}}, ten_lines(), {{}}, 0),
       move(1) + "L0" + move(2) + "L1" + move(3) + "L2"},
      {"a long line is cut at the width, a coloured one that fits goes out unchanged", 3,
       handle_of(std::nullopt, {std::string(200, 'x'), "\x1b[31mred"}, std::nullopt, 0),
       move(1) + std::string(80, 'x') + move(2) + "\x1b[31mred"},
      {"header and footer taller than the screen: no content, footer lines above the top "
       "skipped",
       2, handle_of({{"T1", "T2"}}, ten_lines(), {{"F1", "F2", "F3"}}, 0),
       move(1) + "T1" + move(2) + "T2" + move(1) + "F2" + move(2) + "F3"},
      {"zero rows: the header still, nothing else", 0, handle_of({{"T1"}}, ten_lines(), {{"B"}}, 0),
       move(1) + "T1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fake terminal, so the previous case's writes must go before the count of
    // two is checked.
    fake.writes.clear();
    fake.rows = c.rows;
    ASSERT_TRUE(scrivel::draw_screen(c.handle, terminal));
    // An assertion rather than an expectation, because the lines below index both writes.
    ASSERT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[0], "\x1b[2J");
    EXPECT_EQ(fake.writes[1], c.screen);
  }
}

TEST_F(Screen, AnEmptyPagerWritesOnlyTheErase) {
  ASSERT_TRUE(scrivel::draw_screen(PagerHandle{}, terminal));
  EXPECT_EQ(fake.written(), "\x1b[2J");
  // The size is queried once even though there is nothing to place.
  EXPECT_EQ(fake.queries, 1);
}

TEST_F(Screen, OnlyTheVisibleLinesAreWritten) {
  PagerHandle h;
  for (int i = 0; i < 100000; ++i) h.append("line " + std::to_string(i));
  // Ten lines remain from here, fewer than the 24 rows, so rows 11 to 24 get no bytes.
  h.scroll = 99990;
  fake.rows = 24;
  ASSERT_TRUE(scrivel::draw_screen(h, terminal));
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += move(i + 1) + "line " + std::to_string(99990 + i);
  EXPECT_EQ(fake.writes.at(1), expected);
}

TEST_F(Screen, HeaderAndFooterBeyondSixteenBitsSaturate) {
  PagerHandle h;
  // Cut to sixteen bits, 70000 would become 4464, so the counts have to be held at the maximum
  // instead.
  h.header.emplace(70000, "h");
  h.footer.emplace(70000, "f");
  for (const auto& line : ten_lines()) h.append(line);
  fake.rows = 24;
  ASSERT_TRUE(scrivel::draw_screen(h, terminal));
  const std::string& screen = fake.writes.at(1);
  // Header and footer leave no content rows, so not even the first line may appear.
  EXPECT_EQ(screen.find("L0"), std::string::npos);
  // The last 24 footer lines cover the screen, the last one on the bottom row.
  EXPECT_TRUE(screen.ends_with(move(23) + "f" + move(24) + "f"))
      << screen.substr(screen.size() - 40);
  EXPECT_EQ(scrivel::page_height(24, h), 0);
}

TEST_F(Screen, AFailedSizeQueryEndsTheDrawingAfterTheErase) {
  // The first query fails, so no row can be placed and neither header, content nor footer is
  // written.
  fake.failing_query = 1;
  const auto drawn = scrivel::draw_screen(handle_of({{"T1"}}, ten_lines(), {{"B"}}, 0), terminal);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(fake.writes, std::vector<std::string>{"\x1b[2J"});
}

// The erase goes out only once every byte of the new screen is made, so the terminal shows an
// erased screen for no longer than the write takes: a screen that cannot be made at all leaves
// the last one in place.
TEST_F(Screen, NothingIsWrittenBeforeTheWholeScreenIsMade) {
  const PagerHandle handle = handle_of({{"T1"}}, ten_lines(), {{"B"}}, 0);
  // The fake's own records must not need memory meanwhile.
  fake.writes.reserve(4);
  fake.steps.reserve(4);
  {
    // Allocations fail until this object goes out of scope at the closing brace, so the checks
    // after it can allocate again.
    const scrivel::testing::FailingAllocation no_memory;
    EXPECT_THROW((void)scrivel::draw_screen(handle, terminal), std::bad_alloc);
  }
  // The streamed front() is evaluated only if the check fails, that is, when there is a write to
  // show.
  EXPECT_TRUE(fake.writes.empty()) << fake.writes.front();
  EXPECT_TRUE(fake.pending.empty());
  // With memory, the same screen is drawn whole.
  ASSERT_TRUE(scrivel::draw_screen(handle, terminal));
  // The header is on row 1, the ten lines on rows 2 to 11 and the footer on row 24; rows 12 to 23
  // stay blank.
  EXPECT_EQ(fake.writes, (std::vector<std::string>{
                             "\x1b[2J", move(1) + "T1" + move(2) + "L0" + move(3) + "L1" + move(4) +
                                            "L2" + move(5) + "L3" + move(6) + "L4" + move(7) +
                                            "L5" + move(8) + "L6" + move(9) + "L7" + move(10) +
                                            "L8" + move(11) + "L9" + move(24) + "B"}));
}

TEST_F(Screen, PageHeightSaturatesInsteadOfWrapping) {
  const struct {
    std::uint16_t rows;
    std::size_t header, footer;
    // 24 - 3 - 1 gives 20 and 4 - 3 - 1 gives exactly 0. For 3 rows the difference is -1, which
    // would wrap to 65535 in sixteen bits and must come out as 0.
    std::uint16_t page;
  } cases[] = {{24, 3, 1, 20}, {24, 0, 0, 24}, {4, 3, 1, 0},
               {3, 3, 1, 0},   {0, 0, 0, 0},   {65535, 0, 1, 65534}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.header << "+" << c.footer);
    PagerHandle h;
    // A count of 0 makes a header that is present but empty, and it takes no rows.
    h.header.emplace(c.header, "h");
    h.footer.emplace(c.footer, "f");
    EXPECT_EQ(scrivel::page_height(c.rows, h), c.page);
  }
}

}  // namespace
