// SPDX-License-Identifier: MIT
// Inputs that a read drains, with the real tinct: a FIFO and standard input are read once and
// shown on every re-layout; a read that does not end gives way to Ctrl-C.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "viewer_in_pty.hpp"

namespace tinct_scrivel::testing {
namespace {

namespace fs = std::filesystem;

std::string numbered(int lines) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += fmt::format("entry number {}\n", n);
  return text;
}

// Whether the viewer, process `pid`, holds `path` open, within a few seconds. Until it has
// started, the process is the test's own fork, with the test's descriptors.
bool holds_open(pid_t pid, const std::string& path) {
  const fs::path viewer = fs::canonical(TINCT_SCRIVEL_PATH);
  for (int tries = 0; tries < 500; ++tries) {
    std::error_code error;
    if (fs::read_symlink(fmt::format("/proc/{}/exe", pid), error) == viewer) {
      for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd.path(), unreadable) == path) return true;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Every re-layout of a FIFO shows what was written to it, under the FIFO's own name.
TEST(OnceOnlyInput, AFifoIsShownOnEveryRelayout) {
  Scratch scratch;
  const std::string fifo = scratch.path("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing until the viewer has it open too, so that its read sees the end only
  // once everything is in.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string text = numbered(40);
  ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ViewerInPty viewer({"tinct-scrivel", fifo}, scratch, 12, 60);
  ASSERT_TRUE(holds_open(viewer.process().pid(), fifo));
  ::close(writer);
  ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); })) << viewer.text();
  EXPECT_EQ(viewer.row(1), "     \u2502 File: " + fifo);
  EXPECT_EQ(viewer.row(3), "   1 \u2502 entry number 1");
  for (const char* keys : {"n", "w", "20g"}) {
    SCOPED_TRACE(keys);
    viewer.served(keys);
    EXPECT_NE(viewer.text().find("entry number"), std::string::npos) << viewer.text();
  }
  ASSERT_TRUE(viewer.resize(20, 80));
  viewer.served("");
  EXPECT_EQ(viewer.row(3), "entry number 20") << viewer.text();
  EXPECT_EQ(viewer.row(1), "File: " + fifo);
  viewer.send("q");
  EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
}

// Standard input that is not a terminal is shown for "-" or no FILE, named as tinct names it,
// the keys coming from the terminal; e has no file to open, and does nothing.
TEST(OnceOnlyInput, StandardInputIsShownWhenItIsNoTerminal) {
  Scratch scratch;
  const std::string file = scratch.write("lines.txt", numbered(30));
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"a pipe, no FILE", "cat \"$1\" | \"$0\""},
      {"a pipe, FILE -", "cat \"$1\" | \"$0\" -"},
      {"a regular file", "\"$0\" < \"$1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerInPty viewer({"/bin/sh", "-c", c.command, TINCT_SCRIVEL_PATH, file}, scratch, 12, 60);
    ASSERT_TRUE(viewer.wait_until([](const auto& s) { return !s.row(3).empty(); }))
        << viewer.text();
    EXPECT_EQ(viewer.row(1), "     \u2502 File: STDIN");
    EXPECT_EQ(viewer.row(3), "   1 \u2502 entry number 1");
    for (const char* keys : {"w", "5g", "e"}) viewer.served(keys);
    EXPECT_EQ(viewer.row(3), "   5 \u2502 entry number 5") << viewer.text();
    viewer.send("q");
    EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::exited_with(0));
  }
}

// A FIFO whose writer never closes it: the copy is read before the pager takes the terminal,
// so Ctrl-C ends the viewer as it ends any program, and nothing was written to the terminal.
TEST(OnceOnlyInput, CtrlCEndsAReadThatDoesNotEnd) {
  Scratch scratch;
  const std::string fifo = scratch.path("endless");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ViewerInPty viewer({"tinct-scrivel", fifo}, scratch, 12, 60);
  ASSERT_TRUE(holds_open(viewer.process().pid(), fifo));
  viewer.send("\x03");
  EXPECT_EQ(viewer.process().wait_exit(), scrivel::testing::killed_by(SIGINT));
  EXPECT_EQ(viewer.process().output().find("\x1b[?1049h"), std::string::npos);
  ::close(writer);
}

}  // namespace
}  // namespace tinct_scrivel::testing
