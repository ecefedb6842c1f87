// SPDX-License-Identifier: MIT
// The position message of a file paged in place counts the matches of the search in force, as
// the lines the reader sees show them, and a key takes it away.
#include <gtest/gtest.h>

#include <string>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

TEST(FileMatchesInPty, ThePositionCountsTheMatchesAboveAndBelowTheTop) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(100));
  Program program({.args = {"a.txt"}, .columns = 60, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
  const struct {
    const char* name;
    std::string keys;
    std::string top_row;
    std::string bottom_row;
  } steps[] = {
      {"no search: no count", "=", "line 1", "lines 1-9 of 100 (9%)"},
      {"the first match on top", "/3$\r=", "line 3", "lines 3-11 of 100 (11%), match 1 of 10"},
      {"a key takes the message away", "j", "line 4", "a.txt"},
      {"between two matches", "50g=", "line 50", "lines 50-58 of 100 (58%), match 6 of 10"},
      {"the last page", "G=", "line 92", "lines 92-100 of 100 (100%), match 10 of 10"},
      {"past the last match", "k=", "line 91", "lines 91-99 of 100 (99%), match 10 of 10"},
      {"a pattern no line holds", "/^none\r=", "line 91", "lines 91-99 of 100 (99%), no matches"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    program.send(step.keys);
    EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
      return screen.row(0) == step.top_row && screen.row(9) == step.bottom_row;
    })) << program.screen()->text();
  }
  // A lone Esc waits for a byte after it: the next key goes once the prompt has gone.
  program.send("/\x1b");
  ASSERT_TRUE(program.wait_row(9, "a.txt")) << program.screen()->text();
  program.send("=");
  EXPECT_TRUE(program.wait_row(9, "lines 91-99 of 100 (99%)")) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

// The search matches a line as it is shown (a control character as its caret), and so does
// the count.
TEST(FileMatchesInPty, TheCountMatchesWhatTheReaderSees) {
  ScratchDir dir;
  dir.write("c.txt", "x\x01y\nplain\nz\x01\n");
  Program program({.args = {"c.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(0, "x^Ay")) << program.screen()->text();
  program.send("/\\^A\r=");
  EXPECT_TRUE(program.wait_row(9, "lines 3-3 of 3 (100%), match 2 of 2"))
      << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

}  // namespace
}  // namespace scrivel_program::testing
