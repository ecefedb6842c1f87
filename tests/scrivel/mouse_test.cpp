// SPDX-License-Identifier: MIT
// The pager program with --mouse: the wheel scrolls, other mouse events do nothing, and mouse
// reporting is on only while the pager has the terminal.
#include <gtest/gtest.h>

#include <string>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

// SGR 1006 reports at column 1, row 1: a wheel turn down, up, and a left button press.
constexpr std::string_view kWheelDown = "\x1b[<65;1;1M";
constexpr std::string_view kWheelUp = "\x1b[<64;1;1M";
constexpr std::string_view kLeftPress = "\x1b[<0;1;1M";
constexpr std::string_view kReportingOn = "\x1b[?1006h";
constexpr std::string_view kReportingOff = "\x1b[?1006l";

TEST(MouseInPty, TheWheelScrollsThreeLines) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(50));
  const struct {
    const char* name;
    Args args;
    EnvChanges env;
  } cases[] = {
      {"--mouse", {"--mouse", "a.txt"}, {}},
      {"--mouse with -X", {"--mouse", "-X", "a.txt"}, {}},
      {"from SCRIVEL", {"a.txt"}, {"SCRIVEL=--mouse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({.args = c.args, .env = c.env, .working_directory = dir.dir()});
    ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
    EXPECT_NE(program.output().find(kReportingOn), std::string::npos);
    program.send(kWheelDown);
    EXPECT_TRUE(program.wait_row(0, "line 4")) << program.screen()->text();
    program.send(kWheelDown);
    EXPECT_TRUE(program.wait_row(0, "line 7")) << program.screen()->text();
    program.send(std::string(kLeftPress) + std::string(kWheelUp));
    EXPECT_TRUE(program.wait_row(0, "line 4")) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
    const std::string& output = program.output();
    EXPECT_GT(output.rfind(kReportingOff), output.rfind(kReportingOn));
  }
}

TEST(MouseInPty, WithoutItNoReporting) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(50));
  Program program({.args = {"a.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(program.output().find(kReportingOn), std::string::npos);
}

}  // namespace
}  // namespace scrivel_program::testing
