// SPDX-License-Identifier: MIT
// How often and how the program draws: an input read whole soon after its first screen is drawn
// once, and a line key scrolls the terminal's rows instead of writing them all.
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

// The lines are paged in place from a file, or read from a pipe into the program's rows.
TEST(DrawingInPty, LineKeysScrollTheRowsAndShowWhatAWholeScreenShows) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    text += i % 3 == 0 ? "\x1b[31mline " + std::to_string(i) + "\x1b[m\n"
                       : "line " + std::to_string(i) + "\n";
  }
  const std::string file = dir.write("lines", text);
  struct Input {
    const char* name;
    Launch launch;
    std::string footer;
  };
  const Input inputs[] = {
      {"a file", {.args = {"lines"}, .working_directory = dir.dir().string()}, "lines"},
      {"a pipe", {.args = {}, .input = file}, ":"},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    Program program(input.launch);
    ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
    program.send("=");
    ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
      return screen.row(9).find("100") != std::string::npos;
    })) << program.screen()->text();
    const std::size_t erases = count_of(program.output(), kErase);

    struct Step {
      const char* keys;
      int top;
    };
    for (const Step step : {Step{"j", 2}, Step{"j", 3}, Step{"\x1b[B", 4}, Step{"k", 3},
                            Step{"\x1b[A", 2}, Step{"j", 3}}) {
      SCOPED_TRACE(step.keys);
      program.send(step.keys);
      std::vector<std::string> rows = rows_from(step.top, 9);
      rows.push_back(input.footer);
      ASSERT_TRUE(program.wait_rows(rows)) << program.screen()->text();
      // Every third line red, wherever the scroll left it.
      const auto screen = program.screen();
      for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(screen->foreground(row, 0).has_value(), (step.top + row) % 3 == 0) << row;
      }
    }
    // The keys scrolled (the first took the position's message away as well); Ctrl-L writes
    // the whole screen again.
    EXPECT_EQ(count_of(program.output(), kErase), erases);
    EXPECT_NE(program.output().find("\x1b[1;9r"), std::string::npos);
    program.send("\x0c");
    ASSERT_TRUE(program.wait_screen(
        [&](const VtermScreen&) { return count_of(program.output(), kErase) == erases + 1; }));
    std::vector<std::string> rows = rows_from(3, 9);
    rows.push_back(input.footer);
    EXPECT_TRUE(program.wait_rows(rows)) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  }
}

}  // namespace
}  // namespace scrivel_program::testing
