// SPDX-License-Identifier: MIT
// How rows make up the host's lines: the record of runs held against a plain list of what each
// row is, over many layouts, and the handle's calls that fill it.
#include "logical_lines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "content_lines.hpp"
#include "scrivel/pager.hpp"

namespace {

using scrivel::LogicalLines;

// One row as a host adds it, and what a plain list says of it.
struct Row {
  bool continues = false;
  std::uint16_t prefix = 0;
};

// Every row's line and prefix, and every line's first row, worked out one row at a time.
struct Expected {
  std::vector<std::uint64_t> line_of;
  std::vector<std::uint64_t> first_row;
  std::vector<std::uint16_t> prefix;
};

Expected expected_of(const std::vector<Row>& rows) {
  Expected e;
  for (std::uint64_t r = 0; r < rows.size(); ++r) {
    if (r == 0 || !rows[r].continues) e.first_row.push_back(r);
    e.line_of.push_back(e.first_row.size() - 1);
    e.prefix.push_back(rows[r].prefix);
  }
  return e;
}

void expect_described(const LogicalLines& lines, const std::vector<Row>& rows) {
  const Expected e = expected_of(rows);
  EXPECT_EQ(lines.lines_in(rows.size()), e.first_row.size());
  for (std::uint64_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(lines.line_of(r), e.line_of[r]) << "row " << r;
    ASSERT_EQ(lines.prefix(r), e.prefix[r]) << "row " << r;
    ASSERT_EQ(lines.lines_in(r + 1), e.line_of[r] + 1) << "row " << r;
  }
  for (std::uint64_t l = 0; l < e.first_row.size(); ++l) {
    ASSERT_EQ(lines.first_row(l), e.first_row[l]) << "line " << l;
  }
  EXPECT_EQ(lines.first_row(e.first_row.size()), rows.size());
}

TEST(LogicalLines, AgreeWithARowByRowCountOverManyLayouts) {
  std::mt19937 random(32);
  for (int layout = 0; layout < 200; ++layout) {
    SCOPED_TRACE(layout);
    // Short and long runs of continuations, a first row that claims to continue, prefixes
    // that change now and then.
    std::vector<Row> rows(1 + random() % 60);
    const unsigned wrap_odds = 1 + random() % 4;
    for (Row& row : rows) {
      row.continues = random() % 5 < wrap_odds;
      row.prefix = random() % 7 == 0 ? static_cast<std::uint16_t>(random() % 3) : 7;
    }
    LogicalLines lines;
    for (std::uint64_t r = 0; r < rows.size(); ++r) {
      lines.add(r, rows[r].continues, rows[r].prefix, true);
    }
    if (!rows.empty()) rows[0].continues = false;
    expect_described(lines, rows);
  }
}

TEST(LogicalLines, AgreeWithARowByRowCountOverLayoutsOfManyWords) {
  // Runs of continuations shorter and longer than a word of 64 rows, whole words of them, and
  // rows left undescribed across several words.
  std::mt19937 random(34);
  for (int layout = 0; layout < 60; ++layout) {
    SCOPED_TRACE(layout);
    std::vector<Row> rows;
    std::vector<bool> described;
    const std::size_t size = 1 + random() % 1200;
    while (rows.size() < size) {
      const std::size_t run = 1 + random() % (random() % 3 == 0 ? 200 : 8);
      const bool continues = random() % 2 == 0;
      const bool undescribed = random() % 9 == 0;
      for (std::size_t i = 0; i < run && rows.size() < size; ++i) {
        rows.push_back(
            {continues && !undescribed, static_cast<std::uint16_t>(undescribed ? 0 : 4)});
        described.push_back(!undescribed || rows.size() == size);
      }
    }
    if (!described.back()) rows.back() = {false, 4};
    LogicalLines lines;
    for (std::uint64_t r = 0; r < rows.size(); ++r) {
      if (described[r]) lines.add(r, rows[r].continues, rows[r].prefix, true);
    }
    rows[0].continues = false;
    expect_described(lines, rows);
    // Past the rows described, each row begins a line.
    EXPECT_EQ(lines.first_row(lines.lines_in(rows.size()) + 10), rows.size() + 10);
  }
}

TEST(LogicalLines, RowsAddedWithoutADescriptionBeginLinesWithoutAPrefix) {
  LogicalLines lines;
  lines.add(0, false, 7, true);
  lines.add(1, true, 7, true);
  // Rows 2 and 3 were added around the record.
  lines.add(4, true, 7, true);
  expect_described(lines, {{false, 7}, {true, 7}, {false, 0}, {false, 0}, {true, 7}});
  EXPECT_EQ(lines.prefix(5), 0);
}

TEST(LogicalLines, StartAgainWhenTheRowsWereEmptiedBehindTheirBack) {
  LogicalLines lines;
  for (std::uint64_t r = 0; r < 5; ++r) lines.add(r, r % 2 == 1, 3, true);
  lines.add(0, false, 0, true);
  lines.add(1, true, 0, true);
  expect_described(lines, {{false, 0}, {true, 0}});
  lines.clear();
  EXPECT_FALSE(lines.on());
  EXPECT_EQ(lines.rows(), 0u);
}

// The handle's calls: which turn the content into lines, and what clear_buffer forgets.
TEST(ContentInLines, ComesFromTheHandlesCallsUntilTheNextClear) {
  scrivel::PagerHandle handle;
  handle.append("plain");
  EXPECT_FALSE(handle.in_lines());
  EXPECT_EQ(handle.line_count(), 1u);
  handle.append_line("  1 | a long line", 6);
  handle.append_continuation("    | wrapped", 6);
  handle.append("a row of its own");
  handle.append_continuation("    | and its second row", 6);
  EXPECT_TRUE(handle.in_lines());
  EXPECT_EQ(handle.line_count(), 3u);
  const scrivel::ContentLines content = scrivel::content_of(handle);
  EXPECT_EQ(content.line_of(2), 1u);
  EXPECT_EQ(content.line_of(3), 2u);
  EXPECT_EQ(content.line_of(4), 2u);
  EXPECT_EQ(content.prefix(0), 0);
  EXPECT_EQ(content.prefix(2), 6);
  EXPECT_EQ(content.prefix(3), 0);

  handle.clear_buffer();
  EXPECT_FALSE(handle.in_lines());
  handle.append_continuation("a continuation at the top begins a line");
  EXPECT_TRUE(handle.in_lines());
  EXPECT_EQ(handle.line_count(), 1u);
}

}  // namespace
