// SPDX-License-Identifier: MIT
// The pager program's -i and -I: when case counts in a search and in the pattern of `&`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

// Runs the pager once for each entry in a table of options and keys, on a file with one word in
// three casings, and tells from the top row which line the pattern reached. A search brings the
// matching line to the top; & hides the lines that do not match, so the top row is the first one
// left.
TEST(SearchCaseInPty, CaseCountsAsLessCountsIt) {
  ScratchDir dir;
  dir.write("case.txt", "top\nmatch lower\nMATCH upper\nMatch mixed\n" + numbered_lines(20));
  const struct {
    const char* name;
    Args options;
    // Keys may go past the first match: with -I, /MATCH stops at "match lower" and n goes on to
    // "MATCH upper".
    std::string keys;
    std::string top_row;
  } cases[] = {
      {"as typed by default", {}, "/match\r", "match lower"},
      {"as typed by default, a capital", {}, "/MATCH\r", "MATCH upper"},
      {"as typed by default, nothing of that case", {}, "/mAtch\r", "top"},
      {"-i: no capital, no case", {"-i"}, "/mAtch\r", "top"},
      {"-i: a lower-case pattern matches all", {"-i"}, "n/match\rn", "MATCH upper"},
      {"-i: a capital makes case count", {"-i"}, "/Match\r", "Match mixed"},
      {"-I: never", {"-I"}, "/mAtch\r", "match lower"},
      {"-I: never, a capital too", {"-I"}, "/MATCH\rn", "MATCH upper"},
      {"& as typed by default", {}, "&match\r", "match lower"},
      {"& with -I", {"-I"}, "&MATCH\r", "match lower"},
      {"& with -i and a capital", {"-i"}, "&Match\r", "Match mixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = c.options;
    args.push_back("case.txt");
    Program program({.args = args, .working_directory = dir.dir()});
    ASSERT_TRUE(program.wait_row(0, "top")) << program.screen()->text();
    program.send(c.keys);
    EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
      return screen.row(0) == c.top_row && !screen.row(9).starts_with("/") &&
             !screen.row(9).starts_with("&");
    })) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  }
}

}  // namespace
}  // namespace scrivel_program::testing
