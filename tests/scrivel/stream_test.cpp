// SPDX-License-Identifier: MIT
// The pager program on input that arrives while it runs: the first page before the end, the
// progress row, Control+C, -F and -X on a stream, following a file, and the `&` filter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

// A producer that writes `first` numbered lines at once and then one more line every 50 ms
// until its pipe is closed: a shell loop that the pager's end ends by SIGPIPE.
std::string slow_producer(int first, const std::string& more = "more") {
  return "i=1; while [ $i -le " + std::to_string(first) +
         " ]; do echo line $i; i=$((i+1)); done; while echo " + more + "; do sleep 0.05; done";
}

void append_to(const std::string& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

TEST(StreamInPty, TheFirstPageShowsBeforeTheInputEnds) {
  Program program({.args = {}, .producer = slow_producer(3, "tick")});
  // Three lines and the ticks that came: the page is not full when the first screen is due.
  ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.alternate_screen() && screen.row(0) == "line 1" && screen.row(3) == "tick";
  })) << program.screen()->text();
  // The bottom row says how far the input has come while it keeps coming.
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(9).starts_with("Reading: ");
  })) << program.screen()->text();
  // Keys are served meanwhile: once more than a page has come, G goes to the end of it.
  ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    const std::string row = screen.row(9);
    return row.starts_with("Reading: ") && std::atoi(row.c_str() + 9) >= 20;
  })) << program.screen()->text();
  program.send("G");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "tick" && screen.row(8) == "tick";
  })) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, AFifoIsPagedWhileItsWriterWrites) {
  ScratchDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Program program({.args = {"fifo"}, .working_directory = dir.dir()});
  // The writer's end, once the pager has opened the reader's: a wait with a time-out, where a
  // plain open would wait for ever on a pager that never came.
  int writer = -1;
  for (int tries = 0; writer < 0 && tries < 500; ++tries) {
    writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(writer, 0);
  const auto write_text = [writer](std::string_view text) {
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  write_text(numbered_lines(20));
  ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "line 1" && screen.row(8) == "line 9";
  })) << program.screen()->text();
  write_text("the last line\n");
  ::close(writer);
  // G goes to the end of what has come: again until the last line has (the progress row, held
  // back for a quarter of a second, may never have shown that the input was coming).
  bool at_end = false;
  for (int tries = 0; !at_end && tries < 50; ++tries) {
    program.send("G");
    at_end = program.wait_screen(
        [](const VtermScreen& screen) { return screen.row(8) == "the last line"; }, 100ms);
  }
  ASSERT_TRUE(at_end) << program.screen()->text();
  EXPECT_TRUE(program.wait_row(9, "(END)")) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, ControlCStopsReadingAndKeepsWhatCame) {
  Program program({.args = {}, .producer = slow_producer(20)});
  ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
  program.send("\x03");
  ASSERT_TRUE(program.wait_row(9, "Reading stopped")) << program.screen()->text();
  // Nothing comes any more: the end stays where it is.
  program.send("G=");
  ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(9).starts_with("lines ");
  })) << program.screen()->text();
  const std::string position = program.screen()->row(9);
  std::this_thread::sleep_for(200ms);
  program.send("g G=");
  EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
    return screen.row(9) == position;
  })) << program.screen()->text()
      << " against " << position;
  // The second Control+C quits, as ever.
  program.send("\x03");
  EXPECT_TRUE(program.pty().wait_exit().has_value());
}

TEST(StreamInPty, QuitIfOneScreenOnAStream) {
  const struct {
    const char* name;
    std::string producer;
    bool fits;
  } cases[] = {
      {"nine lines at once", "seq 1 9", true},
      {"nine lines, slowly", "for i in 1 2 3 4 5 6 7 8 9; do echo $i; sleep 0.02; done", true},
      {"five lines, then more past one screen", "seq 1 5; sleep 0.2; seq 6 30", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({.args = {"-F"}, .producer = c.producer});
    if (c.fits) {
      EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
      EXPECT_EQ(program.output().find(kEnterScreen), std::string::npos);
      EXPECT_EQ(program.screen()->text(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    } else {
      ASSERT_TRUE(program.wait_screen([](const VtermScreen& screen) {
        return screen.alternate_screen() && screen.row(0) == "1" && screen.row(8) == "9";
      })) << program.screen()->text();
      program.send("q");
      EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
    }
  }
  // Numbered, the lines are printed as they would be paged; the gutter counts in the width.
  Program numbered({.args = {"-F", "-N"}, .producer = "seq 1 3"});
  EXPECT_EQ(numbered.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(numbered.screen()->text(), "      1 1\n      2 2\n      3 3\n");
  Program wide({.args = {"-F", "-N"}, .producer = "seq 1 8; printf '%033d\\n' 0"});
  EXPECT_TRUE(wide.wait_screen([](const VtermScreen& screen) { return screen.alternate_screen(); }))
      << wide.screen()->text();
  wide.send("q");
  EXPECT_EQ(wide.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, TheStartWaitsForItsLine) {
  const struct {
    const char* name;
    Args args;
    std::string top_row;
  } cases[] = {
      {"+N: line N once it has come", {"+30"}, "30"},
      {"+N past the end: the last page once the input has ended", {"+99"}, "42"},
      {"+/PATTERN: searched once the input has ended", {"+/^4.$"}, "40"},
      {"+G: the end once the input has ended", {"+G"}, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({.args = c.args, .producer = "seq 1 5; sleep 0.2; seq 6 50"});
    EXPECT_TRUE(program.wait_row(0, c.top_row)) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  }
}

TEST(StreamInPty, NoAlternateScreenLeavesTheLastPage) {
  for (const Args& args : {Args{"-X"}, Args{"-FRX"}}) {
    SCOPED_TRACE(args.front());
    Program program({.args = args, .producer = "seq 1 40"});
    ASSERT_TRUE(program.wait_row(0, "1")) << program.screen()->text();
    program.send(" ");
    ASSERT_TRUE(program.wait_row(0, "10")) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
    EXPECT_EQ(program.output().find(kEnterScreen), std::string::npos);
    const auto screen = program.screen();
    EXPECT_FALSE(screen->alternate_screen());
    // The page stays, a row up: the cursor went below it.
    EXPECT_EQ(screen->row(0), "11") << screen->text();
    EXPECT_EQ(screen->row(7), "18") << screen->text();
  }
}

// Forty lines of 50 columns and more, each wrapped at 40 columns over two rows.
std::string long_lines() {
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += "line " + std::to_string(i) + " " + std::string(50, 'x') + "\n";
  return text;
}

TEST(StreamInPty, WrappedAndCutLinesKeepTheFileLineAcrossAResize) {
  ScratchDir dir;
  dir.write("long.txt", long_lines());
  const struct {
    const char* name;
    Args args;
    std::string keys;
    std::vector<std::string> before;  // at 40 columns
    std::vector<std::string> after;   // at 60
  } cases[] = {
      {"wrapped, line 10 on top",
       {"long.txt"},
       "10g",
       {"line 10 " + std::string(32, 'x'), std::string(18, 'x'), "line 11 " + std::string(32, 'x')},
       {"line 10 " + std::string(50, 'x'), "line 11 " + std::string(50, 'x')}},
      {"wrapped, line 10's second row on top: the row that holds the same character",
       {"long.txt"},
       "10gj",
       {std::string(18, 'x'), "line 11 " + std::string(32, 'x')},
       {"line 10 " + std::string(50, 'x'), "line 11 " + std::string(50, 'x')}},
      {"numbered: the gutter on every row of a line",
       {"-N", "long.txt"},
       "10g",
       {"     10 line 10 " + std::string(24, 'x'), "        " + std::string(26, 'x'),
        "     11 line 11 " + std::string(24, 'x')},
       {"     10 line 10 " + std::string(44, 'x'), "        " + std::string(6, 'x'),
        "     11 line 11 " + std::string(44, 'x')}},
      {"cut with -S",
       {"-S", "long.txt"},
       "10g",
       {"line 10 " + std::string(32, 'x'), "line 11 " + std::string(32, 'x')},
       {"line 10 " + std::string(50, 'x'), "line 11 " + std::string(50, 'x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({.args = c.args, .working_directory = dir.dir()});
    ASSERT_TRUE(program.wait_row(9, "long.txt")) << program.screen()->text();
    program.send(c.keys);
    EXPECT_TRUE(program.wait_rows(c.before)) << program.screen()->text();
    program.resize(10, 60);
    EXPECT_TRUE(program.wait_rows(c.after)) << program.screen()->text();
    // Back at 40 columns, the place the reader had comes back.
    program.resize(10, 40);
    EXPECT_TRUE(program.wait_rows(c.before)) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  }
}

TEST(StreamInPty, DashSAndDashNWhileRunningKeepTheFileLine) {
  ScratchDir dir;
  dir.write("long.txt", long_lines());
  Program program({.args = {"long.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(9, "long.txt")) << program.screen()->text();
  const struct {
    const char* name;
    std::string keys;
    std::vector<std::string> rows;
  } steps[] = {
      {"line 10's second row on top",
       "10gj",
       {std::string(18, 'x'), "line 11 " + std::string(32, 'x')}},
      {"-S cuts: line 10 on top",
       "-S",
       {"line 10 " + std::string(32, 'x'), "line 11 " + std::string(32, 'x')}},
      {"-N numbers it",
       "-N",
       {"     10 line 10 " + std::string(24, 'x'), "     11 line 11 " + std::string(24, 'x')}},
      {"-S wraps again",
       "-S",
       {"     10 line 10 " + std::string(24, 'x'), "        " + std::string(26, 'x')}},
      {"-N without numbers", "-N", {"line 10 " + std::string(32, 'x'), std::string(18, 'x')}},
      {"- and another key does nothing",
       "-j",
       {"line 10 " + std::string(32, 'x'), std::string(18, 'x')}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    program.send(step.keys);
    EXPECT_TRUE(program.wait_rows(step.rows)) << program.screen()->text();
  }
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, SidewaysTheNumbersStayWhereTheyAre) {
  ScratchDir dir;
  dir.write("long.txt", long_lines());
  Program program({.args = {"-S", "-N", "long.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(0, "      1 line 1 " + std::string(25, 'x')))
      << program.screen()->text();
  program.send("\x1b[C");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0).starts_with("      1 ") && !screen.row(0).starts_with("      1 line");
  })) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, FiltersShowOnlyTheLinesThatMatchOrDoNot) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += (i % 3 == 0 ? "keep " : "drop ") + std::to_string(i) + "\n";
  dir.write("mixed.txt", text);
  Program program({.args = {"-N", "mixed.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(9, "mixed.txt")) << program.screen()->text();
  const struct {
    const char* name;
    std::string keys;
    std::vector<std::string> rows;  // from the top; none: no line shown
    std::string bottom_row;
  } steps[] = {
      {"&keep: the lines that match, with their own numbers",
       "&keep\r",
       {"      3 keep 3", "      6 keep 6", "      9 keep 9"},
       "mixed.txt"},
      {"the bottom row shows what is typed", "&!ke", {"      3 keep 3"}, "&!ke"},
      {"&!keep: those that do not",
       "ep\r",
       {"      1 drop 1", "      2 drop 2", "      4 drop 4"},
       "mixed.txt"},
      {"a capital letter: case counts; no line, so the end is on the screen",
       "&KEEP\r",
       {},
       "(END)"},
      {"typing another", "&drop", {}, "&drop"},
      {"Esc leaves the filter as it was", "\x1b", {}, "(END)"},
      {"& alone: every line again",
       "&\r",
       {"      1 drop 1", "      2 drop 2", "      3 keep 3"},
       "mixed.txt"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    program.send(step.keys);
    EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
      auto rows = screen.rows();
      rows.resize(std::max<std::size_t>(rows.size(), 10));
      if (screen.row(9) != step.bottom_row) return false;
      if (step.rows.empty()) return rows[0].empty();
      return std::equal(step.rows.begin(), step.rows.end(), rows.begin());
    })) << program.screen()->text();
  }
  // Control+C leaves the prompt too, and quits no more than Esc does; so does Backspace on an
  // empty pattern.
  program.send("&ke");
  EXPECT_TRUE(program.wait_row(9, "&ke")) << program.screen()->text();
  program.send("\x03");
  EXPECT_TRUE(program.wait_row(9, "mixed.txt")) << program.screen()->text();
  program.send("&x");
  EXPECT_TRUE(program.wait_row(9, "&x")) << program.screen()->text();
  program.send("\x7f\x7f");
  EXPECT_TRUE(program.wait_row(9, "mixed.txt")) << program.screen()->text();
  program.send("&(\r");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(9).starts_with("Bad pattern: ") && screen.row(0) == "      1 drop 1";
  })) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, AFollowedFileGrowsThroughTheFilterAndIsTruncated) {
  ScratchDir dir;
  const std::string file = dir.write("log.txt", "keep 1\ndrop 2\nkeep 3\n");
  Program program({.args = {"+F", "log.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(2, "keep 3")) << program.screen()->text();
  program.send("&keep\r");
  ASSERT_TRUE(program.wait_rows({"keep 1", "keep 3", ""})) << program.screen()->text();
  // Lines written while it is followed come to the bottom, filtered as they come.
  append_to(file, "drop 4\nkeep 5\n");
  EXPECT_TRUE(program.wait_rows({"keep 1", "keep 3", "keep 5", ""})) << program.screen()->text();
  std::string more;
  for (int i = 6; i <= 30; ++i) more += (i % 2 == 0 ? "keep " : "drop ") + std::to_string(i) + "\n";
  append_to(file, more);
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(8) == "keep 30" && screen.row(7) == "keep 28";
  })) << program.screen()->text();
  // Truncated: read again from its start, and said.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "keep new\ndrop new\n";
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "keep new" && screen.row(1).empty() &&
           screen.row(9) == "File truncated";
  })) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(StreamInPty, FollowingAPipeWithF) {
  Program program({.args = {}, .producer = slow_producer(30, "tick")});
  ASSERT_TRUE(program.wait_row(0, "line 1")) << program.screen()->text();
  program.send("F");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "tick" && screen.row(8) == "tick";
  })) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

}  // namespace
}  // namespace scrivel_program::testing
