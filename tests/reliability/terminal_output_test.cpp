// SPDX-License-Identifier: MIT
// The checker that the corpus relies on must tell our own sequences from anything else.
#include "terminal_output.hpp"

#include <gtest/gtest.h>

namespace {

using scrivel::testing::display_width;
using scrivel::testing::foreign_control;

// Feeds fixed byte strings to foreign_control and display_width and compares the answers with
// values written beside them. The rows and expectations share no state, so a new byte sequence
// needs only one more of them.
TEST(ForeignControl, AcceptsOnlyTextAndOurSequences) {
  struct Case {
    const char* name;
    std::string_view bytes;
    bool clean;
  };
  const Case cases[] = {
      {"text and wide text", "plain \xe4\xb8\xad\xe6\x96\x87 \xc3\xa9", true},
      {"pager sequences",
       "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J\x1b[1;1H\x1b[24;1H\x1b[?25h\x1b[?1049l\x1b[?7h", true},
      {"colour", "\x1b[38;2;1;2;3m\x1b[1;38;5;208mx\x1b[0m\x1b[m", true},
      {"OSC title", "a\x1b]0;title\x07", false},
      {"OSC 52 ended by ST", "\x1b]52;c;eA==\x1b\\", false},
      {"cursor up", "\x1b[5A", false},
      {"other erase", "\x1b[3J", false},
      {"reset",
       "\x1b"
       "c",
       false},
      {"sequence cut short", "\x1b[31", false},
      {"bell", "\x07", false},
      {"tab", "a\tb", false},
      {"carriage return", "a\rb", false},
      {"line feed", "a\nb", false},
      {"delete", "\x7f", false},
      {"C1 CSI as a character",
       "\xc2\x9b"
       "2J",
       false},
      {"invalid UTF-8",
       "\x9b"
       "2J",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A value in the result means something was found, so an empty one is what the clean column
    // stands for.
    EXPECT_EQ(!foreign_control(c.bytes, false).has_value(), c.clean);
  }
  // Line feeds pass only through the second argument: with false, the line feed row above must be
  // reported.
  EXPECT_FALSE(foreign_control("one\ntwo\n", true).has_value());
}

// Sequences take up no columns: ab between two of them is ten bytes long but 2 wide.
TEST(DisplayWidth, CountsColumnsNotBytesOrColour) {
  EXPECT_EQ(display_width("\x1b[1mab\x1b[0m"), 2u);
  EXPECT_EQ(display_width("\xe4\xb8\xad"), 2u);  // wide
  EXPECT_EQ(display_width("e\xcc\x81"), 1u);     // combining acute accent
}

}  // namespace
