// SPDX-License-Identifier: MIT
// The row map as the viewer reads it back: the records of the content rows when the map fits the
// output, and none at all for anything that is not what tinct writes.
#include "row_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tinct_scrivel {
namespace {

// Frame rows around `content`: the rule, the name and the rule above, the rule below.
std::string framed(const std::string& content) {
  return "0 0\n0 0\n0 0\n" + content + "0 0\n";
}

std::vector<RowRecord> records(ContentMap map, std::size_t count) {
  std::vector<RowRecord> found;
  for (std::size_t i = 0; i < count; ++i) found.push_back(map.next());
  return found;
}

TEST(RowMap, GivesTheContentRowsOfAMapThatFitsTheOutput) {
  const std::string text = framed("1 7\n2 7\n2 7\n3 7\n");
  const auto map = ContentMap::of(text, 8);
  ASSERT_TRUE(map.has_value());
  const auto found = records(*map, 4);
  const std::vector<std::pair<std::uint64_t, std::uint16_t>> expected = {
      {1, 7}, {2, 7}, {2, 7}, {3, 7}};
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].line, expected[i].first);
    EXPECT_EQ(found[i].column, expected[i].second);
  }
  // Without line numbers the text begins at column 0.
  EXPECT_TRUE(ContentMap::of(framed("1 0\n1 0\n2 0\n"), 7).has_value());
}

TEST(RowMap, IsNoneForAnythingButTinctsRecordsOfThatOutput) {
  const struct {
    const char* name;
    std::string map;
    std::uint64_t rows;
  } cases[] = {
      {"no map at all (a tinct that writes none)", "", 8},
      {"a record short", framed("1 7\n2 7\n3 7\n"), 8},
      {"a record more", framed("1 7\n2 7\n3 7\n4 7\n5 7\n"), 8},
      {"the last record cut short", framed("1 7\n2 7\n2 7\n3 7\n").substr(0, 30), 8},
      {"content that does not start at line 1", framed("2 7\n2 7\n3 7\n4 7\n"), 8},
      {"a row of no line inside the content", framed("1 7\n0 0\n2 7\n3 7\n"), 8},
      {"a line left out", framed("1 7\n2 7\n4 7\n5 7\n"), 8},
      {"lines going back", framed("1 7\n2 7\n1 7\n2 7\n"), 8},
      {"a column too wide", framed("1 7\n2 70000\n2 7\n3 7\n"), 8},
      {"a sign", framed("1 7\n+2 7\n2 7\n3 7\n"), 8},
      {"a blank too many", framed("1 7\n2  7\n2 7\n3 7\n"), 8},
      {"no line feed at the end", framed("1 7\n2 7\n2 7\n3 7\n").substr(0, 31), 8},
      {"letters", framed("1 7\nx 7\n2 7\n3 7\n"), 8},
      {"an output without content rows", "0 0\n0 0\n0 0\n0 0\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ContentMap::of(c.map, c.rows).has_value());
  }
}

TEST(RowMap, CountsTheRowsOfAnOutputByTheLineRule) {
  EXPECT_EQ(rows_of(""), 0u);
  EXPECT_EQ(rows_of("a"), 1u);
  EXPECT_EQ(rows_of("a\n"), 1u);
  EXPECT_EQ(rows_of("a\nb"), 2u);
  EXPECT_EQ(rows_of("a\n\n"), 2u);
  EXPECT_EQ(rows_of("\n"), 1u);
}

TEST(RowMapFile, HoldsWhatWasWrittenToIt) {
  auto file = RowMapFile::make();
  ASSERT_TRUE(file.has_value());
  EXPECT_GT(file->fd(), 2);
  EXPECT_EQ(file->text(), "");
  auto other = RowMapFile::make();
  ASSERT_TRUE(other.has_value());
  const std::string records = "0 0\n1 7\n";
  ASSERT_EQ(::write(other->fd(), records.data(), records.size()),
            static_cast<ssize_t>(records.size()));
  EXPECT_EQ(other->text(), records);
}

}  // namespace
}  // namespace tinct_scrivel
