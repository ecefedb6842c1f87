// SPDX-License-Identifier: MIT
// The line the viewer shows for a tinct that failed without output, and the start of standard
// error it is made from, kept across the pieces the pipe gives.
#include "failure_line.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "first_line.hpp"

namespace tinct_scrivel {
namespace {

// Two tables of cases check the text shown for a failed run. The first gives failure_line the
// words kept from standard error and an Ending, and compares the whole row it builds. The second
// feeds FirstLine a stream in pieces and compares what it kept. Each case runs under its name as a
// trace, so a failure tells which entry it came from.
TEST(FailureLine, SaysWhatTinctSaidOrHowItEnded) {
  const struct {
    const char* name;
    std::string said;
    // The flag tells a signal (true) from an exit status (false), and the number goes with it. It
    // shows only when no text is left: "\r" loses its one carriage return, so {true, SIGKILL}
    // decides the row.
    Ending ending;
    std::string shown;
  } cases[] = {
      {"the line as it is", "tinct: no such file", {false, 1}, "tinct: no such file"},
      {"one carriage return at its end dropped", "tinct: x\r\r", {false, 1}, "tinct: x^M"},
      {"C0 controls and DEL as ^X", "a\x1b[1m\tb\x7f", {false, 1}, "a^[[1m^Ib^?"},
      {"a C1 control as its seven-bit form",
       "a\xc2\x9b"
       "2J",
       {false, 1},
       "a^[[2J"},
      {"wide and accented characters kept",
       "\xe7\x95\x8c e\xcc\x81",
       {false, 1},
       "\xe7\x95\x8c e\xcc\x81"},
      {"bytes that are no UTF-8 replaced",
       "a\xff\xe7\x95",
       {false, 1},
       "a\xef\xbf\xbd\xef\xbf\xbd"},
      {"nothing said: the exit status", "", {false, 3}, "tinct exited with status 3"},
      {"nothing said: the signal", "\r", {true, SIGKILL}, "tinct was ended by signal 9 (Killed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_line(c.said, c.ending), c.shown);
  }
}

TEST(FirstLine, KeepsTheStartOfAStreamUpToItsFirstLineFeedOrItsBound) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string kept;
  } cases[] = {
      {"one piece", {"first\nsecond\n"}, "first"},
      {"a line over several pieces", {"fi", "rs", "t\nsec", "ond"}, "first"},
      {"no line feed at all", {"abc", "def"}, "abcdef"},
      {"the bound", {"0123456789", "abc"}, "01234567"},
      {"nothing after the line feed, whatever comes", {"\n", "later"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, since a line feed closes it for good. With the bound of 8,
    // "0123456789" leaves "01234567" and the next piece adds nothing.
    FirstLine line(8);
    for (const auto& piece : c.pieces) line.take(piece);
    EXPECT_EQ(line.text(), c.kept);
  }
}

}  // namespace
}  // namespace tinct_scrivel
