// The whole viewer in a pseudo-terminal, with fake tinct and editor programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"
#include "pty.hpp"

namespace tinct_scrivel {
namespace {

using scrivel::testing::exited_with;
using scrivel::testing::PtyProcess;
using scrivel::testing::run_captured;

TEST(Program, MissingFileIsOneLineOnStandardErrorAndStatusOne) {
  const auto captured = run_captured({TINCT_SCRIVEL});
  EXPECT_EQ(captured.status, exited_with(1));
  EXPECT_EQ(captured.out, "");
  EXPECT_EQ(captured.err, "Error: FILE argument missing\n");

  // On a terminal: not one control sequence before or after the line.
  PtyProcess viewer({TINCT_SCRIVEL});
  EXPECT_EQ(viewer.wait_exit(), exited_with(1));
  EXPECT_EQ(viewer.output(), "Error: FILE argument missing\r\n");
}

}  // namespace
}  // namespace tinct_scrivel
