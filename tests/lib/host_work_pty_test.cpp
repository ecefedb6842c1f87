// SPDX-License-Identifier: MIT
// Work a host gives the loop from outside its keys, as the reader sees it: a timer, a task posted
// from another thread, a descriptor it watches; and what it learns and says of the view: a key
// after which nothing changed, a message of its own, the view's moves.
#include <gtest/gtest.h>

#include <string>

#include "stream_session.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::Fifo;
using scrivel::testing::StreamSession;
using scrivel::testing::VtermScreen;

TEST(HostWork, ATimerRunsItsTaskOnTheLoopAndTheScreenFollows) {
  StreamSession session({"--lines=3", "--footer=start", "--every=30"});
  ASSERT_TRUE(session.wait_bottom_row("tick 3")) << session.screen().text();
  EXPECT_EQ(session.row(0), "L0");
  session.quit();
}

TEST(HostWork, ATaskPostedFromAnotherThreadRunsOnTheLoop) {
  StreamSession session({"--lines=3", "--post-from-thread"});
  ASSERT_TRUE(session.wait_bottom_row("posted")) << session.screen().text();
  session.quit();
  EXPECT_NE(session.log().find("post: taken"), std::string::npos) << session.log();
}

TEST(HostWork, AWatchedDescriptorRunsItsTaskWhenReadable) {
  Fifo fifo;
  StreamSession session({"--lines=1", "--watch=" + fifo.path()});
  ASSERT_TRUE(session.wait_row(0, "L0"));
  ASSERT_TRUE(fifo.write("hello"));
  ASSERT_TRUE(session.wait_row(1, "watched: hello")) << session.screen().text();
  session.quit();
}

TEST(HostWork, AKeyAfterWhichNothingChangedDrawsNothing) {
  StreamSession session({"--lines=30", "--reading", "--quiet-key=x"});
  ASSERT_TRUE(session.wait_row(11, "L11"));
  std::size_t seen = session.output().size();
  session.pty().send("x");
  ASSERT_TRUE(session.wait_log("key 120"));
  session.settle();
  EXPECT_EQ(session.output().size(), seen) << "bytes after a key that changed nothing";
  // Unless a message goes with it.
  session.pty().send("=");
  ASSERT_TRUE(session.wait_bottom_row("rows 1-12 of 30 (40%)"));
  session.pty().send("x");
  ASSERT_TRUE(session.wait_bottom_row("L11")) << session.screen().text();
  // Any other key of the host's refreshes and draws, as before.
  seen = session.output().size();
  session.pty().send("y");
  ASSERT_TRUE(session.wait_log("key 121"));
  session.settle();
  EXPECT_GT(session.output().size(), seen);
  session.quit();
}

TEST(HostWork, AMessageOfTheHostsShowsItsControlCharactersAsCarets) {
  StreamSession session({"--lines=30", "--message-key=m"});
  ASSERT_TRUE(session.wait_row(0, "L0"));
  session.pty().send("m");
  ASSERT_TRUE(session.wait_bottom_row("a^Az^?^[[[31mred")) << session.screen().text();
  EXPECT_FALSE(session.screen().foreground(11, 12).has_value()) << "the colour was not obeyed";
  // Until the next key.
  session.pty().send("j");
  ASSERT_TRUE(session.wait_bottom_row("L12")) << session.screen().text();
  session.quit();
}

TEST(HostWork, TheHostIsToldOfEveryMoveOfTheViewAndOfNothingElse) {
  StreamSession session({"--lines=100", "--reading", "--log-views"});
  ASSERT_TRUE(session.wait_row(0, "L0"));
  session.pty().send("j");
  ASSERT_TRUE(session.wait_row(0, "L1"));
  session.pty().send("\x0c");  // Ctrl-L: drawn again, nothing moved
  session.settle();
  session.pty().resize(10, 60);
  ASSERT_TRUE(session.wait_log("rows=10"));
  session.pty().send("/L50\r");
  ASSERT_TRUE(session.wait_log("scroll=50"));
  session.quit();
  EXPECT_EQ(session.log(),
            "init\n"
            "view scroll=1 column=0 rows=12\n"
            "view scroll=1 column=0 rows=10\n"
            "view scroll=50 column=0 rows=10\n"
            "returned lines=100 following=false coming=false\n"
            "not failed\n");
}

}  // namespace
