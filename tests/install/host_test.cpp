// SPDX-License-Identifier: MIT
// The example host, built outside the tree against the installed copy in each of the ways a
// user links it, runs in a pseudo-terminal and paints what its callbacks say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel::testing {
namespace {

struct Size {
  std::uint16_t rows, columns;
};

// Replays the output from its first byte on a fresh screen, so no call depends on an earlier one.
// After a resize, bytes written for the old size are drawn at the new one too, and the repaint has
// to cover them.
std::vector<std::string> painted(std::string_view output, Size size) {
  VtermScreen screen(size.rows, size.columns);
  screen.feed(output);
  return screen.rows();
}

// Header and footer take three rows, so content_rows is the terminal height less 3: 5 for 8 rows,
// 3 for 6.
std::vector<std::string> page(int first_line, int content_rows, std::string footer) {
  std::vector<std::string> rows = {"Numbers", "-------"};
  for (int i = 0; i < content_rows; ++i) rows.push_back("line " + std::to_string(first_line + i));
  rows.push_back(std::move(footer));
  return rows;
}

TEST(InstalledHost, PagesInAPseudoTerminal) {
  struct Step {
    std::string what;
    std::string keys;
    Size size;
    std::vector<std::string> screen;
  };
  const std::vector<Step> steps = {
      {"start", "", {8, 40}, page(1, 5, "keys: 0, width: 40, lines: 100")},
      {"a scroll key", "j", {8, 40}, page(2, 5, "keys: 0, width: 40, lines: 100")},
      {"a key for the host", "a", {8, 40}, page(2, 5, "keys: 1, width: 40, lines: 100")},
      {"a resize", "", {6, 50}, page(2, 3, "keys: 1, width: 50, lines: 100")},
  };
  for (const std::string host : {"find_package-shared", "find_package-static", "pkg-config"}) {
    SCOPED_TRACE(host);
    PtyOptions options;
    options.rows = steps[0].size.rows;
    options.columns = steps[0].size.columns;
    PtyProcess process({INSTALL_WORK "/hosts/" + host}, options);
    Size size = steps[0].size;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      process.send(step.keys);
      if (step.size.rows != size.rows || step.size.columns != size.columns) {
        size = step.size;
        process.resize(size.rows, size.columns);
      }
      process.read_until(
          [&](std::string_view out) { return painted(out, step.size) == step.screen; });
      EXPECT_EQ(painted(process.output(), step.size), step.screen);
    }

    process.send("x");  // the host quits
    EXPECT_EQ(process.wait_exit(), exited_with(0));
    // Checked after exit, since the terminal is given back only as the pager ends.
    VtermScreen screen(steps.back().size.rows, steps.back().size.columns);
    screen.feed(process.output());
    EXPECT_FALSE(screen.alternate_screen());
    EXPECT_TRUE(screen.cursor_visible());
  }
}

}  // namespace
}  // namespace scrivel::testing
