// SPDX-License-Identifier: MIT
// The pager program on several inputs that arrive while it runs: each one read while shown has
// its progress row and its stop by Control+C, and the bottom row says "(END)" at the end of one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

// The writer's end of a FIFO, once the pager has opened the reader's: a wait with a time-out,
// where a plain open would wait for ever on a pager that never came. -1 when it did not come.
int open_writer(const std::string& fifo) {
  for (int tries = 0; tries < 500; ++tries) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) return writer;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

void write_text(int writer, std::string_view text) {
  ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

bool reading(const VtermScreen& screen, int lines) {
  return screen.row(9) == "Reading: " + std::to_string(lines) + " lines";
}

// A file, then two FIFOs whose writers stay open: :n to each, Control+C in the second, and
// back to the first, which goes on.
TEST(SeveralStreamsInPty, EachInputReadWhileShownHasItsProgressAndItsStop) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(3));
  const std::string first = dir.path("first");
  const std::string second = dir.path("second");
  ASSERT_EQ(::mkfifo(first.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
  Program program({.args = {"a.txt", "first", "second"}, .working_directory = dir.dir()});
  const int first_writer = open_writer(first);
  ASSERT_GE(first_writer, 0);
  const int second_writer = open_writer(second);
  ASSERT_GE(second_writer, 0);
  write_text(first_writer, "one 1\none 2\n");
  write_text(second_writer, "two 1\ntwo 2\ntwo 3\n");

  ASSERT_TRUE(program.wait_row(9, "a.txt (file 1 of 3) (END) - Next: first"))
      << program.screen()->text();
  program.send(":n");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "one 1" && reading(screen, 2);
  })) << program.screen()->text();

  // The first FIFO is put aside still open: the second's progress row is its own.
  program.send(":n");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(2) == "two 3" && reading(screen, 3);
  })) << program.screen()->text();
  program.send("\x03");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(9) == "Reading stopped";
  })) << program.screen()->text();
  // What comes after the stop is not read, and the input has ended for the bottom row.
  write_text(second_writer, "two 4\n");
  std::this_thread::sleep_for(200ms);
  program.send("j");
  EXPECT_TRUE(program.wait_row(9, "second (file 3 of 3) (END)")) << program.screen()->text();
  EXPECT_EQ(program.screen()->row(3), "");
  EXPECT_EQ(program.screen()->reversed(9), "second (file 3 of 3) (END)");

  // Back to the first, read on from where it was put aside, with a progress row again; its end
  // ends it, and the next Control+C quits no earlier than it always does.
  program.send(":p");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(1) == "one 2" && reading(screen, 2);
  })) << program.screen()->text();
  write_text(first_writer, "one 3\n");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(2) == "one 3" && reading(screen, 3);
  })) << program.screen()->text();
  ::close(first_writer);
  EXPECT_TRUE(program.wait_row(9, "first (file 2 of 3) (END) - Next: second"))
      << program.screen()->text();
  ::close(second_writer);
  program.send("\x03");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

// Standard input and a FIFO: the first input's progress row and stop are as they always were,
// and the FIFO after it has its own.
TEST(SeveralStreamsInPty, StandardInputThenAFifoEachStoppedByControlC) {
  ScratchDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string producer =
      "i=1; while [ $i -le 20 ]; do echo line $i; i=$((i+1)); done; "
      "while echo more; do sleep 0.05; done";
  Program program({.args = {"-", "fifo"}, .producer = producer, .working_directory = dir.dir()});
  const int writer = open_writer(fifo);
  ASSERT_GE(writer, 0);
  write_text(writer, numbered_lines(12));
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "line 1" && screen.row(9).starts_with("Reading: ");
  })) << program.screen()->text();
  program.send("\x03");
  EXPECT_TRUE(program.wait_row(9, "Reading stopped")) << program.screen()->text();
  program.send(":n");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "line 1" && reading(screen, 12);
  })) << program.screen()->text();
  program.send("\x03");
  EXPECT_TRUE(program.wait_row(9, "Reading stopped")) << program.screen()->text();
  program.send("G");
  EXPECT_TRUE(program.wait_row(9, "fifo (file 2 of 2) (END)")) << program.screen()->text();
  ::close(writer);
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

}  // namespace
}  // namespace scrivel_program::testing
