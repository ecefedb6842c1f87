// SPDX-License-Identifier: MIT
// The reader's place with the real tinct: after w, n and resizes the top row shows the same
// character of the same file line, a wrapped line keeps its continuation on top, and = counts
// the file's lines; the new user's steps that lost their place keep it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "viewer_in_pty.hpp"

namespace tinct_scrivel::testing {
namespace {

// Line n (from 1): its number, then numbered tokens, so that a row's stretch of it names one
// place of one line.
std::string line_text(int n) {
  std::string text = fmt::format("L{}", n);
  for (int t = 0; t < n * 7 % 23; ++t) text += fmt::format("[{:04}]", t);
  return text;
}

std::string file_of(int lines) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += line_text(n) + "\n";
  return text;
}

// Where a row's text begins in its line's text; npos when it is no part of it.
std::size_t offset_in(const std::string& line, const std::string& row) {
  if (row.empty()) return std::string::npos;
  if (line.ends_with(row)) return line.size() - row.size();
  return line.find(row);
}

// The top line's number from a position message "lines 20-31 of 120 (25%)".
int top_line(const std::string& message) {
  int first = 0;
  return std::sscanf(message.c_str(), "lines %d-", &first) == 1 ? first : 0;
}

struct Resize {
  std::uint16_t rows, columns;
};
using Step = std::variant<const char*, Resize>;

TEST(Place, TheTopRowKeepsItsCharacterAcrossEveryLayout) {
  Scratch scratch;
  const std::string file = scratch.write("places.txt", file_of(120));
  // Line 59 takes three rows at 60 columns; 120 is the last line.
  const struct {
    const char* name;
    const char* keys;
  } starts[] = {
      {"a line's first row", "20g"},
      {"the second row of a wrapped line", "59gj"},
      {"its third row", "59gjj"},
      {"the last page", "G"},
  };
  const std::vector<Step> steps = {
      "w", "n", "w", "n", Resize{30, 100}, "w", "w", Resize{12, 40}, Resize{15, 60}, "nn"};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    ViewerInPty viewer({"tinct-scrivel", file}, scratch, 15, 60);
    ASSERT_TRUE(viewer.wait_until([](const auto& s) {
      return s.row(3).find("L1") != std::string::npos;
    })) << viewer.text();
    const int line = top_line(viewer.served(start.keys));
    ASSERT_GT(line, 0) << viewer.text();
    const std::string text = line_text(line);
    const std::size_t offset = offset_in(text, text_after_gutter(viewer.row(3)));
    ASSERT_NE(offset, std::string::npos) << viewer.text();

    bool wrapped = true;
    for (const Step& step : steps) {
      std::string message;
      std::string name;
      if (const auto* keys = std::get_if<const char*>(&step)) {
        name = *keys;
        for (const char* k = *keys; *k != '\0'; ++k) wrapped = *k == 'w' ? !wrapped : wrapped;
        message = viewer.served(*keys);
      } else {
        const Resize size = std::get<Resize>(step);
        name = fmt::format("{}x{}", size.columns, size.rows);
        ASSERT_TRUE(viewer.resize(size.rows, size.columns)) << viewer.text();
        message = viewer.served("");
      }
      SCOPED_TRACE(name);
      EXPECT_EQ(top_line(message), line) << message << "\n" << viewer.text();
      const std::string top = text_after_gutter(viewer.row(3));
      const std::size_t at = offset_in(text, top);
      ASSERT_NE(at, std::string::npos) << viewer.text();
      if (wrapped) {
        // The row on top holds the character that was on top.
        EXPECT_LE(at, offset) << viewer.text();
        EXPECT_LT(offset, at + top.size()) << viewer.text();
      } else {
        EXPECT_EQ(at, 0u) << viewer.text();
      }
    }
    viewer.send("q");
    EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
  }
}

// The position in the file's lines, as less gives it: the lines of the top and bottom rows.
TEST(Place, ThePositionCountsTheFilesLines) {
  Scratch scratch;
  const std::string file = scratch.write("places.txt", file_of(120));
  ViewerInPty viewer({"tinct-scrivel", file}, scratch, 15, 60);
  ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); }));
  // 11 content rows: lines 1 to 6 take 1, 2, 3, 1, 2 and 3 rows, of which line 6 shows two.
  EXPECT_EQ(viewer.served(""), "lines 1-6 of 120 (5%)");
  EXPECT_EQ(viewer.served("G"), "lines 114-120 of 120 (100%)");
  // The top line stays on top when the lines take fewer rows.
  EXPECT_EQ(viewer.served("w"), "lines 114-120 of 120 (100%)");
  EXPECT_EQ(viewer.served("g"), "lines 1-11 of 120 (9%)");
  // A search in force: the match count counts matching lines, those of 20 tokens or more.
  EXPECT_EQ(viewer.served("/\\[0019\\]\r"), "lines 3-13 of 120 (10%), match 1 of 16");
  viewer.send("q");
  EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
}

// The new user's steps, each of which lost its place: a 3,000-line file after Space Space w; a
// search in a large header, then a resize to 60x15; a file of long lines after Space Space w.
TEST(Place, TheNewUsersStepsKeepTheirPlace) {
  Scratch scratch;
  std::string three_thousand;
  for (int n = 1; n <= 3000; ++n) {
    three_thousand +=
        fmt::format("int line_{} = {}; /* {} */\n", n, n, std::string(n % 5 * 25, 'x'));
  }
  std::string header;
  for (int n = 1; n <= 4000; ++n) {
    header += fmt::format("struct s{} {{\n\tint field_{};\n\tlong other_{}; /* {} */\n}};\n", n, n,
                          n, std::string(n % 3 * 40, 'c'));
  }
  std::string long_lines;
  for (int n = 1; n <= 50; ++n) long_lines += fmt::format("{}{}\n", n, std::string(900, 'y'));
  const struct {
    const char* name;
    std::string file;
    std::string to_the_place;  // the keys that bring the place on top
    std::string then;          // the keys that lost it
    Resize resized;            // and a resize after them
  } cases[] = {
      {"3,000 lines, Space Space w",
       scratch.write("three.c", three_thousand),
       "  ",
       "w",
       {30, 120}},
      {"a search in a large header, then 60x15",
       scratch.write("big.h", header),
       "/struct s3000 \\{\r",
       "",
       {15, 60}},
      {"long lines, Space Space w", scratch.write("long.txt", long_lines), "  ", "w", {30, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerInPty viewer({"tinct-scrivel", c.file}, scratch, 24, 80);
    ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); }, 30s))
        << viewer.text();
    const std::string before = viewer.served(c.to_the_place);
    const int line = top_line(before);
    ASSERT_GT(line, 1) << before << "\n" << viewer.text();
    if (!c.then.empty()) {
      const std::string after = viewer.served(c.then);
      EXPECT_EQ(top_line(after), line) << after << "\n" << viewer.text();
    }
    ASSERT_TRUE(viewer.resize(c.resized.rows, c.resized.columns)) << viewer.text();
    EXPECT_EQ(top_line(viewer.served("")), line) << viewer.text();
    // Never a blank page: the top row shows the line.
    EXPECT_FALSE(text_after_gutter(viewer.row(3)).empty()) << viewer.text();
    viewer.send("q");
    EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
  }
}

}  // namespace
}  // namespace tinct_scrivel::testing
