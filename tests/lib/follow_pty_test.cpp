// SPDX-License-Identifier: MIT
// Following the end as lines arrive, as the reader sees it: F, the keys that leave it and take it
// up again, Control+C while following, and a regular file that grows, is cut short, renamed and
// removed while it is followed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "stream_session.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::Fifo;
using scrivel::testing::numbered;
using scrivel::testing::StreamSession;
using scrivel::testing::temp_path;

// 12 rows, no footer: a page of 12 lines, the last on the bottom row while the view follows.
TEST(Follow, FKeepsTheLastPageInViewAsLinesArriveAndAKeyUpLeavesIt) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path(), "--reading", "--follow"});
  ASSERT_TRUE(fifo.write(numbered("line ", 0, 30)));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 30 lines"));
  session.pty().send("F");
  // Following, the progress row gives way to the newest line.
  ASSERT_TRUE(session.wait_bottom_row("line 29")) << session.screen().text();
  ASSERT_TRUE(fifo.write(numbered("line ", 30, 33)));
  ASSERT_TRUE(session.wait_bottom_row("line 32")) << session.screen().text();
  EXPECT_EQ(session.row(0), "line 21");

  // Up leaves it for the time being: what comes now stays below the page.
  session.pty().send("k");
  ASSERT_TRUE(session.wait_row(0, "line 20")) << session.screen().text();
  ASSERT_TRUE(fifo.write(numbered("line ", 33, 40)));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 40 lines")) << session.screen().text();
  EXPECT_EQ(session.row(0), "line 20");
  // G takes it up again.
  session.pty().send("G");
  ASSERT_TRUE(session.wait_bottom_row("line 39")) << session.screen().text();
  ASSERT_TRUE(fifo.write("line 40\n"));
  ASSERT_TRUE(session.wait_bottom_row("line 40")) << session.screen().text();
  session.quit();
  EXPECT_NE(session.log().find("following=true"), std::string::npos) << session.log();
}

TEST(Follow, ControlCEndsFollowingFirstThenStopsTheInputThenQuits) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path(), "--follow", "--follow-at-start"});
  ASSERT_TRUE(fifo.write(numbered("line ", 0, 20)));
  ASSERT_TRUE(session.wait_bottom_row("line 19")) << session.screen().text();

  session.pty().send("\x03");
  // No longer following: the view stays, the input goes on coming.
  ASSERT_TRUE(session.wait_bottom_row("Reading: 20 lines")) << session.screen().text();
  ASSERT_TRUE(fifo.write(numbered("line ", 20, 25)));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 25 lines")) << session.screen().text();
  EXPECT_EQ(session.row(0), "line 8");

  session.pty().send("\x03");
  ASSERT_TRUE(session.wait_bottom_row("Reading stopped")) << session.screen().text();
  session.pty().send("\x03");
  EXPECT_EQ(session.pty().wait_exit(), exited_with(0));
  EXPECT_NE(session.log().find("returned lines=25 following=false coming=false"), std::string::npos)
      << session.log();
}

void append_to(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

TEST(Follow, AFileThatGrowsIsCutShortIsRenamedAndIsRemovedIsFollowedAsTailFDoes) {
  const std::string path = temp_path("followed.log");
  std::ofstream(path) << numbered("old ", 0, 3);
  StreamSession session({"--read=" + path, "--follow", "--follow-at-start"});
  ASSERT_TRUE(session.wait_row(2, "old 2")) << session.screen().text();

  append_to(path, numbered("old ", 3, 5));
  ASSERT_TRUE(session.wait_row(4, "old 4")) << session.screen().text();

  // Cut short: read again from the start, what was shown gone.
  ::truncate(path.c_str(), 0);
  append_to(path, "new 0\n");
  ASSERT_TRUE(session.wait_bottom_row("File truncated")) << session.screen().text();
  ASSERT_TRUE(session.wait_row(0, "new 0")) << session.screen().text();
  EXPECT_EQ(session.row(1), "");

  // Renamed: said, and the file it has open goes on being read under its new name.
  const std::string renamed = path + ".1";
  ASSERT_EQ(std::rename(path.c_str(), renamed.c_str()), 0);
  ASSERT_TRUE(session.wait_bottom_row("File renamed")) << session.screen().text();
  append_to(renamed, "new 1\n");
  ASSERT_TRUE(session.wait_row(1, "new 1")) << session.screen().text();

  // The message of each change lasts until the next key.
  session.pty().send("x");
  ASSERT_TRUE(session.wait_bottom_row("")) << session.screen().text();
  ASSERT_EQ(::unlink(renamed.c_str()), 0);
  ASSERT_TRUE(session.wait_bottom_row("File removed")) << session.screen().text();
  session.quit();
}

TEST(Follow, WithoutFollowingARegularFilesEndIsItsEnd) {
  const std::string path = temp_path("plain.log");
  std::ofstream(path) << numbered("line ", 0, 3);
  StreamSession session({"--read=" + path, "--reading"});
  ASSERT_TRUE(session.wait_row(2, "line 2")) << session.screen().text();
  append_to(path, "line 3\n");
  session.pty().send("\x0c");  // Ctrl-L: drawn again, with what there is
  session.settle();
  EXPECT_EQ(session.row(3), "") << session.screen().text();
  session.quit();
  EXPECT_NE(session.log().find("returned lines=3"), std::string::npos) << session.log();
  ::unlink(path.c_str());
}

}  // namespace
