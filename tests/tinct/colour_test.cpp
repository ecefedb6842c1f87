// SPDX-License-Identifier: MIT
// Colour: when it is on, how deep it is, and that no row's colour runs into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colours.hpp"
#include "screen.hpp"
#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::PtyOptions;
using scrivel::testing::PtyProcess;
using scrivel::testing::VtermScreen;

const std::string kCode =
    "#include <stdio.h>\n"
    "int main(void) {\n"
    "  printf(\"a string long enough to wrap over rows\\n\");\n"
    "  return 0; /* done */\n"
    "}\n";

// The extra options go between the fixed ones and the final "-", so the input operand stays last.
// Colour is forced because the output is captured here and not shown on a terminal.
CapturedRun coloured_c(Args extra, EnvChanges env = {}) {
  Args args = {"--force-colorization", "-l", "C", "--terminal-width=30"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("-");
  return run_tinct(args, env, kCode);
}

TEST(Colour, EveryRowEndsInAReset) {
  for (const std::string style : {"full", "header,grid,snip", "numbers", "plain"}) {
    SCOPED_TRACE(style);
    const auto run = coloured_c({"--style=" + style, "--line-range=1:2", "--line-range=4:"});
    const auto rows = rows_of(run.out);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) EXPECT_TRUE(row.ends_with("\x1b[0m")) << row;
    // A bare reset is "\x1b[0m" and cannot match this, so output holding nothing but resets would
    // fail here.
    EXPECT_NE(run.out.find("\x1b[0;"), std::string::npos) << "some colour expected";
  }
}

TEST(Colour, DepthFollowsColorterm) {
  struct Case {
    std::string colorterm;
    bool truecolor;
  };
  const std::vector<Case> cases = {{"COLORTERM=truecolor", true},
                                   {"COLORTERM=24bit", true},
                                   {"COLORTERM=yes", false},
                                   {"COLORTERM", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorterm);
    const auto run = coloured_c({}, {c.colorterm});
    // 38;2 selects a direct RGB foreground and 38;5 a palette index. Checking both means that
    // output mixing the two depths fails.
    EXPECT_EQ(run.out.find(";38;2;") != std::string::npos, c.truecolor);
    EXPECT_EQ(run.out.find(";38;5;") != std::string::npos, !c.truecolor);
  }
}

TEST(Colour, NameIsBoldAndBoldEndsWithSgr22) {
  const auto run = coloured_c({});
  EXPECT_NE(run.out.find("File: \x1b[1mSTDIN\x1b[22m"), std::string::npos) << run.out;
  // SGR 21 is double underline on many terminals, so it can't be relied on to end bold.
  EXPECT_EQ(run.out.find("\x1b[21m"), std::string::npos);
}

// Feeds tinct's output to a terminal screen the way a pager writes it, row after row.
void paint(VtermScreen& screen, const std::string& out) {
  // A bare line feed moves the cursor down without returning it to column 0, hence the "\r\n".
  for (const auto& row : rows_of(out)) screen.feed(row + "\r\n");
}

TEST(Colour, WrappedRowCarriesItsColourPastTheGutter) {
  const auto run = coloured_c({"--style=numbers"});
  // The width must equal the --terminal-width in coloured_c, or the screen would wrap the rows a
  // second time. The sample takes 7 rows, so 12 hold it without scrolling.
  VtermScreen screen(12, 30);
  paint(screen, run.out);
  // Line 3's string literal starts in its first row and fills the whole second one.
  ASSERT_EQ(screen.row(2), "   3   printf(\"a string long e") << screen.text();
  ASSERT_EQ(screen.row(3), "     nough to wrap over rows\\n") << screen.text();
  // The gutter takes columns 0 to 4 and the opening quote sits at column 14, so column 15 is the
  // first letter of the string.
  const auto string_colour = screen.foreground(2, 15);
  ASSERT_TRUE(string_colour.has_value());
  EXPECT_NE(string_colour, screen.foreground(2, 5));
  EXPECT_EQ(screen.foreground(3, 0), screen.foreground(2, 0)) << "gutter colour";
  EXPECT_EQ(screen.foreground(3, 5), string_colour);
  // Column 27 is the last letter of "rows"; the \n escape after it fills columns 28 and 29 and is
  // left out of the check.
  EXPECT_EQ(screen.foreground(3, 27), string_colour);
}

TEST(Colour, ThemeComesFromTheOptionThenTheEnvironment) {
  const auto breeze = coloured_c({}, {"COLORTERM=truecolor"});
  const auto named = coloured_c({"--theme=Solarized Light"}, {"COLORTERM=truecolor"});
  const auto from_env = coloured_c({}, {"COLORTERM=truecolor", "TINCT_THEME=solarized light"});
  const auto both =
      coloured_c({"--theme=Solarized Light"}, {"COLORTERM=truecolor", "TINCT_THEME=Dracula"});
  // Without this difference, the two equalities below would also hold if the theme were ignored.
  EXPECT_NE(named.out, breeze.out);
  EXPECT_EQ(from_env.out, named.out);
  EXPECT_EQ(both.out, named.out);

  // An unknown theme in the environment warns and goes on with the default.
  const auto unknown = coloured_c({}, {"COLORTERM=truecolor", "TINCT_THEME=No Such Theme"});
  EXPECT_EQ(unknown.status, scrivel::testing::exited_with(0));
  EXPECT_EQ(unknown.out, breeze.out);
  EXPECT_TRUE(unknown.err.starts_with(
      "tinct: TINCT_THEME: unknown theme 'No Such Theme', using Breeze Dark (allowed: "))
      << unknown.err;
}

TEST(Colour, AutoColoursOnlyATerminalWithoutNoColor) {
  Scratch scratch;
  const std::string path = scratch.write("hello.c", kCode);
  struct Case {
    std::string name;
    EnvChanges env;
    bool coloured;
  };
  const std::vector<Case> cases = {{"terminal", {}, true},
                                   {"NO_COLOR set", {"NO_COLOR=1"}, false},
                                   {"NO_COLOR empty", {"NO_COLOR="}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.columns = 50;
    // The case's own entries are appended after these, so its NO_COLOR setting comes later than
    // the bare name here.
    options.env = {"COLUMNS", "COLORTERM", "TINCT_THEME", "NO_COLOR", "TINCT_CACHE=off"};
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    PtyProcess tinct({tinct_binary(), path}, options);
    ASSERT_TRUE(tinct.wait_exit().has_value());
    EXPECT_EQ(tinct.output().find("\x1b[") != std::string::npos, c.coloured);
    // The closing rule spans the pty: its width is the default width.
    auto rows = rows_of(without_sgr(tinct.output()));
    ASSERT_FALSE(rows.empty());
    // A terminal's output processing can turn "\n" into "\r\n", and the leftover "\r" is not part
    // of the rule.
    if (rows.back().ends_with('\r')) rows.back().pop_back();
    EXPECT_EQ(display_width(rows.back()), 50u) << rows.back();
  }
  const auto piped = run_tinct({path});
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

TEST(Colour, NearestOf256IsPerceptual) {
  struct Case {
    std::uint32_t rgb;
    unsigned index;
  };
  // Colour cube entries are 16 + 36r + 6g + b with levels 0, 95, 135, 175, 215 and 255: 0x5F87AF
  // has levels 1, 2, 3, giving 16 + 36 + 12 + 3 = 67. Greys from 232 have the value 8 + 10n:
  // 0x808080 is 128, so n = 12 and the index is 244. Pure red expects 196, not one of the first 16
  // entries, whose colours vary between terminals.
  const std::vector<Case> cases = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x00FF00, 46},  {0x0000FF, 21},
      {0x808080, 244}, {0x5F87AF, 67},  {0x767676, 243}, {0x1C1C1C, 234}, {0xFFD700, 220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(nearest_xterm256(c.rgb), c.index);
  }
}

}  // namespace
}  // namespace tinct::testing
