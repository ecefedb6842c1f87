// SPDX-License-Identifier: MIT
// The program reading a pipe a slice between keys: what one read brought beyond a slice comes
// in while the writer is quiet.
#include <gtest/gtest.h>

#include <string>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

TEST(ReadingInPty, LinesAReadBroughtComeWhileTheWriterWaits) {
  ScratchDir dir;
  // About 30 KB: one read takes it all, two slices lay it out.
  const std::string file = dir.write("lines", numbered_lines(3000));
  // The writer keeps its end open, writing nothing more, until the test ends it.
  Program program({.args = {}, .producer = "cat '" + file + "'; exec sleep 30"});
  ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
  program.send("G");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(8) == "line 3000";
  })) << program.screen()->text();
}

}  // namespace
}  // namespace scrivel_program::testing
