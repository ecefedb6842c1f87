// SPDX-License-Identifier: MIT
// The walk over a file's rows held against every row listed from the plain split: one row a
// line, or each line wrapped at a few widths, with blocks small enough that lines cross them.
#include "file_view.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "memory_file.hpp"

namespace scrivel {
namespace {

using testing::memory_file;
using testing::plain_split;

// Lines of 0 to 30 characters, a few with a tab, a wide character or a colour.
std::string varied_lines(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = random() % 31;
    for (std::size_t j = 0; j < length; ++j) {
      switch (random() % 12) {
        case 0:
          bytes += '\t';
          break;
        case 1:
          bytes += "\xe5\xad\x97";
          break;
        case 2:
          bytes += "\x1b[31m";
          break;
        default:
          bytes += static_cast<char>('a' + j % 26);
      }
    }
    bytes += '\n';
  }
  return bytes;
}

// Every row of the file in order, from the split and the line wrap itself.
std::vector<FileRow> every_row(std::string_view bytes, FileLayout layout) {
  std::vector<FileRow> rows;
  std::uint64_t number = 0;
  for (const auto& line : plain_split(bytes)) {
    std::vector<std::size_t> starts{0};
    if (layout.wrap) row_starts(line.text, layout.width, starts);
    for (const std::size_t start : starts) rows.push_back({{line.start, number}, start});
    ++number;
  }
  return rows;
}

TEST(FileView, RowsWalkedBothWaysTheLastPageAndWhatFits) {
  const std::string bytes = varied_lines(120, 7);
  const FileLayout layouts[] = {{80, false}, {7, true}, {1, true}, {16, true}};
  for (const FileLayout layout : layouts) {
    SCOPED_TRACE(fmt::format("width {} wrap {}", layout.width, layout.wrap));
    auto lines = FileLines::open(memory_file(bytes), {16, 8, 3, 64, 1});
    ASSERT_TRUE(lines);
    FileView view(std::move(*lines));
    const std::vector<FileRow> rows = every_row(bytes, layout);

    FileRow row{*view.lines().first(), 0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(row, rows[i]) << "row " << i << " walking down";
      EXPECT_EQ(row.line.number, rows[i].line.number) << i;
      const auto moved = view.down(row, 1, layout);
      ASSERT_TRUE(moved);
      EXPECT_EQ(*moved, i + 1 < rows.size() ? 1u : 0u) << i;
    }
    for (std::size_t i = rows.size(); i-- > 0;) {
      ASSERT_EQ(row, rows[i]) << "row " << i << " walking up";
      ASSERT_TRUE(view.up(row, 1, layout));
    }
    // Long moves, a limit, the last page, and each row aligned from inside it.
    for (const std::uint64_t n : {3u, 17u, 100u, 1000u}) {
      FileRow from{*view.lines().first(), 0};
      ASSERT_TRUE(view.down(from, n, layout));
      EXPECT_EQ(from, rows[std::min<std::size_t>(n, rows.size() - 1)]) << n;
      ASSERT_TRUE(view.up(from, n / 2, layout));
      EXPECT_EQ(from, rows[std::min<std::size_t>(n, rows.size() - 1) -
                           std::min<std::size_t>(n / 2, rows.size() - 1)])
          << n;
      FileRow limited{*view.lines().first(), 0};
      ASSERT_TRUE(view.down(limited, n, layout, rows[2]));
      EXPECT_EQ(limited, rows[2]) << n;
    }
    for (const std::uint16_t page : {1, 5, 24}) {
      const auto last = view.last_page(page, layout);
      ASSERT_TRUE(last);
      EXPECT_EQ(*last, rows[rows.size() > page ? rows.size() - page : 0]) << page;
    }
    EXPECT_TRUE(*view.fits(rows.size(), layout));
    EXPECT_FALSE(*view.fits(rows.size() - 1, layout));
    // Any byte of a row aligns to the row's start.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      if (rows[i + 1].line.start != rows[i].line.start) continue;
      for (std::uint64_t at = rows[i].offset; at < rows[i + 1].offset; ++at) {
        const auto aligned = view.aligned({rows[i].line, at}, layout);
        ASSERT_TRUE(aligned);
        EXPECT_EQ(*aligned, rows[i]) << "row " << i << ", byte " << at;
      }
    }
  }
}

TEST(FileView, AnEmptyFileHasNoRowsToWalk) {
  auto lines = FileLines::open(memory_file(""));
  ASSERT_TRUE(lines);
  FileView view(std::move(*lines));
  FileRow row;
  EXPECT_EQ(*view.down(row, 5, {}), 0u);
  EXPECT_EQ(*view.up(row, 5, {}), 0u);
  EXPECT_EQ(*view.last_page(24, {}), FileRow{});
  EXPECT_TRUE(*view.fits(0, {}));
}

}  // namespace
}  // namespace scrivel
