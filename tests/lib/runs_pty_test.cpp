// SPDX-License-Identifier: MIT
// Runs one after the other and one inside another, from the terminal's side: a run starts with
// nothing open that the last one left, and a run from inside a callback is refused and leaves
// the pager that runs as it was.
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_in_pty.hpp"
#include "pty.hpp"
#include "screen.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::fixture;
using scrivel::testing::Host;
using scrivel::testing::kEnter;
using scrivel::testing::kLeave;
using scrivel::testing::VtermScreen;

// The host quits from the refresh of a resize while something of the reading options is open;
// its second run must not find it open, so that q quits.
TEST(RunStart, NothingTheLastRunLeftOpenIsOpenAgain) {
  const struct {
    const char* name;
    std::string_view keys;
  } cases[] = {
      {"the search prompt", "/al"},
      {"the help page", "h"},
      {"a message", "/zz\r"},
      {"the position", "="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(
        {"--reading", "--fixture=" + fixture("framed.txt"), "--runs=2", "--quit-on-refresh=2"}, 6,
        40);
    ASSERT_TRUE(host.wait_screens(1));
    host.pty().send(c.keys);
    host.pty().settle(50ms, 2s);
    const std::size_t seen = host.output().size();
    const std::size_t screens = host.screens();
    // The first run ends without drawing; the second draws its first screen.
    host.pty().resize(6, 41);
    ASSERT_TRUE(host.wait_screens(screens + 1)) << host.log();
    ASSERT_NE(host.log().find("returned"), std::string::npos) << host.log();
    host.pty().settle(50ms, 2s);
    VtermScreen screen(6, 41);
    screen.feed(std::string_view(host.output()).substr(seen));
    EXPECT_EQ(screen.row(2), "alpha") << screen.text();
    EXPECT_EQ(screen.row(5), "the footer") << screen.text();
    host.pty().send("q");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0)) << screen.text();
  }
}

TEST(NestedRun, IsRefusedAndTheRunningPagerGoesOnAsItWas) {
  const struct {
    const char* name;
    std::string option;
    std::string_view key;
    const char* logged;
  } cases[] = {
      {"the same pager", "--run-again-on-key=r", "r", "inner run failed"},
      {"another pager", "--run-other-on-key=o", "o", "other run failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host({"--fixture=" + fixture("framed.txt"), "--lines=10", c.option}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    const std::size_t seen = host.output().size();
    ASSERT_TRUE(host.press(c.key));
    ASSERT_TRUE(host.wait_log(c.logged)) << host.log();
    host.pty().settle(50ms, 2s);
    // Only the outer pager's redraw after the key: no mode changed, no report over its screen.
    const std::string after = host.output().substr(seen);
    EXPECT_TRUE(after.starts_with("\x1b[2J")) << after;
    EXPECT_EQ(after.find(kEnter), std::string::npos) << after;
    EXPECT_EQ(after.find(kLeave), std::string::npos) << after;
    EXPECT_EQ(after.find("[src/lib"), std::string::npos) << after;
    EXPECT_EQ(after.find("the other pager"), std::string::npos) << after;
    const termios mode = host.pty().attributes();
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
    // The outer pager still reads keys in raw mode: Down scrolls and is not echoed.
    const std::size_t before_down = host.output().size();
    ASSERT_TRUE(host.press("\x1b[B"));
    VtermScreen screen(6, 40);
    screen.feed(host.output());
    EXPECT_EQ(screen.row(2), "L1") << screen.text();
    EXPECT_EQ(host.output().find("^[", before_down), std::string::npos);
    host.pty().send("q");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_NE(host.log().find("returned scroll=1"), std::string::npos) << host.log();
  }
}

}  // namespace
