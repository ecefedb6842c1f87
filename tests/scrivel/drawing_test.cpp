// SPDX-License-Identifier: MIT
// How often the program draws: an input read whole soon after its first screen is drawn once.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

constexpr std::string_view kErase = "\x1b[2J";

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<std::string> rows_from(int first, int count) {
  std::vector<std::string> rows;
  for (int i = first; i < first + count; ++i) rows.push_back("line " + std::to_string(i));
  return rows;
}

// As man's page comes: all of it at once, read whole a moment after the first screen is drawn.
TEST(DrawingInPty, AnInputReadWholeJustAfterItsFirstScreenIsDrawnOnce) {
  ScratchDir dir;
  const std::string file = dir.write("page", numbered_lines(2000));
  Program program({.args = {}, .input = file});
  std::vector<std::string> first = rows_from(1, 9);
  first.push_back(":");
  ASSERT_TRUE(program.wait_rows(first)) << program.screen()->text();
  // The position says the input has ended: it counts every line.
  program.send("=");
  ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(9).find("2000") != std::string::npos;
  })) << program.screen()->text();
  // The first screen, and the one the key drew: no progress row came and went between them.
  EXPECT_EQ(count_of(program.output(), kErase), 2u);
  EXPECT_EQ(program.output().find("Reading"), std::string::npos);
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

}  // namespace
}  // namespace scrivel_program::testing
