// SPDX-License-Identifier: MIT
// The pager program as a user meets it in a terminal: its inputs, its keys between files, the
// screens that its content rules paint, its copy into a pipe, its errors and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;
using scrivel::testing::run_captured;

// The terminal was given back: main screen, cursor shown.
void expect_given_back(const Program& program) {
  // Call this after wait_exit(): the bytes that restore the terminal come as the pager ends, and
  // an earlier screen would still be the alternate one.
  const auto screen = program.screen();
  EXPECT_FALSE(screen->alternate_screen());
  EXPECT_TRUE(screen->cursor_visible());
  // The screen's state alone could come about in other ways, so the exact bytes are looked for
  // too, in one piece.
  EXPECT_TRUE(program.output().find(kLeaveScreen) != std::string::npos);
}

// The same 30 lines arrive in four ways, and the text rows must come out alike. What differs is
// the bottom row: a named file shows its name reversed, while standard input has no name and shows
// a plain colon.
TEST(ProgramInPty, PagesStandardInputFromAPipeAndAFile) {
  ScratchDir dir;
  const std::string file = dir.write("notes.txt", numbered_lines(30));
  const struct {
    const char* name;
    Launch run;
    std::string bottom_row;
    bool bottom_reversed;
  } cases[] = {
      {"a pipe", {.args = {}, .input = file}, ":", false},
      {"- is standard input", {.args = {"-"}, .input = file}, ":", false},
      {"a redirected file", {.args = {}, .input = file, .through_pipe = false}, ":", false},
      {"a file", {.args = {"notes.txt"}, .working_directory = dir.dir()}, "notes.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program(c.run);
    // The bottom row is awaited before the rest is read, and the test stops here if it does not
    // come, since the checks below would say nothing about a screen that is not there.
    ASSERT_TRUE(program.wait_row(9, c.bottom_row)) << program.screen()->text();
    const auto screen = program.screen();
    EXPECT_TRUE(screen->alternate_screen());
    for (int row = 0; row < 9; ++row) {
      EXPECT_EQ(screen->row(row), "line " + std::to_string(row + 1));
    }
    // For standard input the expected reversed text is empty: the colon is there but not reversed.
    EXPECT_EQ(screen->reversed(9), c.bottom_reversed ? c.bottom_row : "");
    // The keys come from the terminal, also when standard input is the pipe.
    program.send(" ");
    EXPECT_TRUE(program.wait_row(0, "line 10")) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
    expect_given_back(program);
  }
}

// One pager runs through all the steps, so each step starts from where the one before left it.
// Inserting or moving a step changes what the later ones must expect.
TEST(ProgramInPty, SeveralFilesEachKeepTheirPlace) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(50));
  // Twenty lines are more than the nine text rows, so b.txt can be scrolled and has a place to
  // keep. The single line of c.txt is on the screen whole, which is why its prompt shows (END) at
  // once.
  std::string bees;
  for (int i = 1; i <= 20; ++i) bees += "bee " + std::to_string(i) + "\n";
  dir.write("b.txt", bees);
  dir.write("c.txt", "sea\n");
  Program program({.args = {"a.txt", "b.txt", "c.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(9, "a.txt (file 1 of 3)")) << program.screen()->text();
  EXPECT_EQ(program.screen()->reversed(9), "a.txt (file 1 of 3)");

  const struct {
    const char* name;
    std::string keys;
    std::string top_row;
    std::string bottom_row;
  } steps[] = {
      {"down three lines in a", "jjj", "line 4", "a.txt (file 1 of 3)"},
      {"] to b", "]", "bee 1", "b.txt (file 2 of 3)"},
      {"down one in b", "j", "bee 2", "b.txt (file 2 of 3)"},
      {"] to c, whose end is on the screen", "]", "sea", "c.txt (file 3 of 3) (END)"},
      {"] at the last stays, and says so", "]", "sea", "No next file"},
      {"[ back to b, where it was left", "[", "bee 2", "b.txt (file 2 of 3)"},
      {"[ back to a, where it was left", "[", "line 4", "a.txt (file 1 of 3)"},
      {"[ at the first stays, and says so", "[", "line 4", "No previous file"},
      {": waits for the second key", ":", "line 4", ":"},
      {":n", "n", "bee 2", "b.txt (file 2 of 3)"},
      {":n again", ":n", "sea", "c.txt (file 3 of 3) (END)"},
      {":p", ":p", "bee 2", "b.txt (file 2 of 3)"},
      {":x, the first file", ":x", "line 4", "a.txt (file 1 of 3)"},
      {": and another key cancels", ":j", "line 4", "a.txt (file 1 of 3)"},
      {"that key did not scroll", "j", "line 5", "a.txt (file 1 of 3)"},
      {"G: the end, and the next file named", "G", "line 42",
       "a.txt (file 1 of 3) (END) - Next: b.txt"},
      {"up from the end", "k", "line 41", "a.txt (file 1 of 3)"},
      {"the last line again", "j", "line 42", "a.txt (file 1 of 3) (END) - Next: b.txt"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    program.send(step.keys);
    // Both rows must match on the same screen. The output can be read in the middle of a repaint,
    // when one of them is new and the other still old. A row that never matches is reported, and
    // the steps go on.
    EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
      return screen.row(0) == step.top_row && screen.row(9) == step.bottom_row;
    })) << program.screen()->text();
  }
  // The q comes as the second key after a colon here, which quits as a lone q does.
  program.send(":q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  expect_given_back(program);
}

// Read from a pipe, a line's colours end with it and a wrapped line's with each of its rows, as
// a file's do: neither the next line, nor the bottom row, nor the first row of the next screen
// takes them on, whether the screen is scrolled or drawn whole.
TEST(ProgramInPty, ColoursLeftOnEndWithTheirLineOrRow) {
  ScratchDir dir;
  // The red is never reset in the text, so only the pager can end it before "plain".
  std::string text = "\x1b[31mred left on\nplain\n";
  for (int i = 1; i <= 10; ++i) text += "before " + std::to_string(i) + "\n";
  // At 40 columns its first row ends in the bold, which its second row opens with again.
  text += std::string(36, 'x') + " \x1b[1mbold over the end\x1b[22m rest\n";
  // More lines after the long one keep it away from the end, so there is still room to scroll once
  // it is at the bottom.
  for (int i = 1; i <= 10; ++i) text += "after " + std::to_string(i) + "\n";
  Program program({.args = {}, .input = dir.write("colours.txt", text)});
  ASSERT_TRUE(program.wait_row(1, "plain")) << program.screen()->text();
  // Looks only at the cells that the row's text covers. An empty row therefore counts as plain.
  const auto plain = [](const VtermScreen& screen, int row) {
    for (int column = 0; column < static_cast<int>(screen.row(row).size()); ++column) {
      if (screen.foreground(row, column) || screen.bold(row, column)) return false;
    }
    return true;
  };
  EXPECT_TRUE(program.screen()->foreground(0, 0).has_value());
  EXPECT_TRUE(plain(*program.screen(), 1)) << "the line after a colour left on";
  // Down four: the row with bold on at its end is the page's last, above the bottom row.
  program.send("jjjj");
  // The long line is the thirteenth of the text, and four lines down the fifth, "before 3", is at
  // the top. That puts the long line's first row on row 8, the last above the prompt.
  ASSERT_TRUE(program.wait_row(0, "before 3")) << program.screen()->text();
  // 36 letters and a blank fill columns 0 to 36, so the bold starts at 37. The letters b, o and l
  // take the row's last three cells, and the d goes to the next row.
  EXPECT_TRUE(program.screen()->bold(8, 39));
  EXPECT_TRUE(plain(*program.screen(), 9)) << program.screen()->text();
  // The whole screen again: its first row is drawn after the last screen's end.
  program.send("\x0c");
  ASSERT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
    return screen.row(0) == "before 3" && screen.bold(8, 39);
  }));
  EXPECT_TRUE(plain(*program.screen(), 0)) << program.screen()->text();
  EXPECT_TRUE(plain(*program.screen(), 9));
  program.send("j");
  ASSERT_TRUE(program.wait_row(0, "before 4"));
  // One row further down, the long line's second row has come to row 8, and its first cell is the
  // d that was cut off.
  EXPECT_TRUE(program.screen()->bold(8, 0)) << "the second row opens with the bold again";
  EXPECT_TRUE(plain(*program.screen(), 9));
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

// One line of the file for each rule, all six on a single screen, so that the text, the reversed
// parts and the attributes can be read from one picture.
TEST(ProgramInPty, TheContentRulesOnAScreen) {
  ScratchDir dir;
  const std::string file =
      dir.write("rules.txt",
                "\x1b[31mred\x1b[0m plain\n"           // SGR passes
                "esc\x1b[2Jz bell\a\n"                 // other escapes and controls: carets
                "N\bNA\bAM\bME\bE _\bu_\bn _\bB\bB\n"  // overstrikes: bold, underline, both
                "bad\xff\xfe end\n"                    // invalid UTF-8
                "crlf\r\n"                             // CR LF ends a line
                "lone\rcr\n");
  Program program({.args = {"rules.txt"}, .working_directory = dir.dir()});
  // For a single file whose end is on the screen the prompt is (END) alone, without the name.
  ASSERT_TRUE(program.wait_row(9, "(END)")) << program.screen()->text();
  const auto screen = program.screen();
  EXPECT_EQ(screen->text(),
            "red plain\n"
            "esc^[[2Jz bell^G\n"
            "NAME un B\n"
            "bad<FF><FE> end\n"
            "crlf\n"
            "lone^Mcr\n"
            "\n\n\n"
            "(END)\n");

  // Columns 0 to 2 are "red". Column 4 is the p of "plain", after the reset.
  ASSERT_TRUE(screen->foreground(0, 0).has_value());
  EXPECT_EQ(screen->foreground(0, 0), screen->foreground(0, 2));
  EXPECT_FALSE(screen->foreground(0, 4).has_value()) << "the colour was reset";

  // reversed() puts a bar between separate stretches of a row: ^[ and ^G are two stretches with
  // ordinary text between them, while <FF><FE> is one.
  EXPECT_EQ(screen->reversed(1), "^[|^G");
  EXPECT_EQ(screen->reversed(3), "<FF><FE>");
  EXPECT_EQ(screen->reversed(5), "^M");

  // Row 2 reads "NAME un B". A letter struck over itself is bold (columns 0 to 3), a letter over
  // an underscore is underlined (5 and 6), and the B, struck over both, has the two together (8).
  // The blanks at 4 and 7 have neither.
  const struct {
    int column;
    bool bold;
    bool underline;
  } cells[] = {
      {0, true, false}, {3, true, false},  {4, false, false}, {5, false, true},
      {6, false, true}, {7, false, false}, {8, true, true},
  };
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.column);
    EXPECT_EQ(screen->bold(2, cell.column), cell.bold);
    EXPECT_EQ(screen->underline(2, cell.column), cell.underline);
  }
  // The overstrikes' text is what a search finds.
  program.send("/NAME|un\r");
  // The match moves its line to the top, although the whole file was on the screen already.
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& s) { return s.row(0) == "NAME un B"; }));
  // The first bar in the keys is the pattern's "or". The one expected here parts the two reversed
  // matches, which have a blank between them.
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& s) { return s.reversed(0) == "NAME|un"; }))
      << program.screen()->reversed(0);
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(ProgramInPty, HyperlinksPassOnlyWhenAsked) {
  ScratchDir dir;
  // An OSC 8 hyperlink: the opening sequence with its address, the visible word "site", and the
  // same sequence with no address to close it.
  const std::string link = "\x1b]8;;http://e.org/\x1b\\site\x1b]8;;\x1b\\";
  dir.write("links.txt", link + "\n");
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "--hyperlinks" : "without");
    Args args = {"links.txt"};
    // The option goes in front, because the first file name ends the options.
    if (asked) args.insert(args.begin(), "--hyperlinks");
    Program program({.args = args, .working_directory = dir.dir()});
    ASSERT_TRUE(program.wait_row(9, "(END)")) << program.screen()->text();
    // Spelled out with carets the link takes 35 columns, so it still fits one row of 40.
    EXPECT_EQ(program.screen()->row(0), asked ? "site" : "^[]8;;http://e.org/^[\\site^[]8;;^[\\");
    // The screen shows only "site" when the link passes, so the raw output is searched to prove
    // that the sequence went through unchanged, and that without the option it did not.
    EXPECT_EQ(program.output().find(link) != std::string::npos, asked);
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  }
}

// The options' effects on a running pager, where options_test.cpp checks only how they are parsed.
// a.txt with 50 lines is longer than a page, and b.txt with four is shorter.
TEST(ProgramInPty, OptionsFromTheCommandLineAndScrivel) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(50));
  dir.write("b.txt", "alpha\nbeta\nalphabet\nBETA two\n");
  const struct {
    const char* name;
    Args args;
    EnvChanges env;
    std::vector<std::string> rows;  // from the top
    std::string bottom_row;
  } cases[] = {
      {"-N", {"-N", "b.txt"}, {}, {"      1 alpha", "      2 beta"}, "(END)"},
      {"SCRIVEL=N", {"b.txt"}, {"SCRIVEL=N"}, {"      1 alpha"}, "(END)"},
      {"SCRIVEL=-N, the command line's -+N wins",
       {"-+N", "b.txt"},
       {"SCRIVEL=-N"},
       {"alpha"},
       "(END)"},
      {"+N", {"+20", "a.txt"}, {}, {"line 20", "line 21"}, "a.txt"},
      {"+N past the last page",
       {"+48", "a.txt"},
       {},
       {"line 48", "line 49", "line 50", ""},
       "(END)"},
      {"+N past the end: the last page", {"+99", "a.txt"}, {}, {"line 42"}, "(END)"},
      {"+G", {"+G", "a.txt"}, {}, {"line 42"}, "(END)"},
      {"+/ finds the first line too", {"+/alpha", "b.txt"}, {}, {"alpha", "beta"}, "(END)"},
      {"+/ on a later line", {"+/bet", "b.txt"}, {}, {"beta", "alphabet"}, "(END)"},
      {"+/ with no match says so",
       {"+/nothing", "b.txt"},
       {},
       {"alpha"},
       "Pattern not found: nothing"},
      {"+/ with a bad pattern says so",
       {"+/(", "b.txt"},
       {},
       {"alpha"},
       "Bad pattern: missing closing parenthesis"},
      {"+N applies to the first file only",
       {"+3", "b.txt", "a.txt"},
       {},
       {"alphabet"},
       "b.txt (file 1 of 2) (END) - Next: a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({.args = c.args, .env = c.env, .working_directory = dir.dir()});
    // The prompt and the top rows must match together, on one screen. std::equal runs over the
    // expected rows alone, so the rest of the screen is free.
    EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
      auto rows = screen.rows();
      return screen.row(9) == c.bottom_row &&
             std::equal(c.rows.begin(), c.rows.end(), rows.begin());
    })) << program.screen()->text();
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
  }
}

// A match goes to the top row, which makes row 0 enough to follow the search by.
TEST(ProgramInPty, SearchRepeatsWithNAndN) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += (i % 10 == 0 ? "match " : "line ") + std::to_string(i) + "\n";
  dir.write("s.txt", text);
  Program program({.args = {"s.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(9, "s.txt"));
  const struct {
    std::string keys;
    std::string top_row;
  } steps[] = {{"/match\r", "match 10"}, {"n", "match 20"}, {"n", "match 30"},
               {"N", "match 20"},        {"g", "line 1"},   {"?match\r", "match 40"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    program.send(step.keys);
    EXPECT_TRUE(program.wait_row(0, step.top_row)) << program.screen()->text();
  }
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(ProgramInPty, QuitIfOneScreenPrintsWhatFits) {
  ScratchDir dir;
  // Nine rows above the bottom row: nine lines fit, ten do not, nor does a line that wraps.
  dir.write("nine.txt", numbered_lines(9));
  dir.write("ten.txt", numbered_lines(10));
  // Nine lines again, but 41 letters need two rows at 40 columns. The eight lines before them
  // bring the total to ten rows, one too many.
  dir.write("wraps.txt", numbered_lines(8) + std::string(41, 'x') + "\n");
  const struct {
    const char* name;
    Args args;
    EnvChanges env;
    // Whether the pager is expected to print and end by itself. Two files are paged even though
    // each would fit alone.
    bool fits;
  } cases[] = {
      {"nine lines", {"-F", "nine.txt"}, {}, true},
      {"from SCRIVEL", {"nine.txt"}, {"SCRIVEL=FRX"}, true},
      {"ten lines", {"-F", "ten.txt"}, {}, false},
      {"a line that wraps", {"-F", "wraps.txt"}, {}, false},
      {"several files are paged", {"-F", "nine.txt", "nine.txt"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({.args = c.args, .env = c.env, .working_directory = dir.dir()});
    if (c.fits) {
      // No key is sent: the program has to end on its own, and only then is its output complete
      // enough to show that it never entered the alternate screen.
      EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
      EXPECT_EQ(program.output().find(kEnterScreen), std::string::npos);
      EXPECT_EQ(program.screen()->text(), numbered_lines(9));
    } else {
      // Entering the alternate screen shows that paging began. The q is needed because the program
      // now waits for keys.
      EXPECT_TRUE(program.wait_screen([](const VtermScreen& s) { return s.alternate_screen(); }));
      program.send("q");
      EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
    }
  }
}

TEST(ProgramInPty, UnreadableFilesAreReportedAndSkipped) {
  ScratchDir dir;
  dir.write("good.txt", "good\n");
  {
    SCOPED_TRACE("the only file: reported at once, no pager");
    Program program({.args = {"nosuch.txt"}, .working_directory = dir.dir()});
    EXPECT_EQ(program.pty().wait_exit(), exited_with(1));
    // The terminal turns each line feed into CR LF, so messages read through the pty end in both.
    EXPECT_EQ(program.output(), "scrivel: nosuch.txt: No such file or directory\r\n");
  }
  {
    SCOPED_TRACE("a directory among others: reported once the pager ends");
    std::filesystem::create_directory(dir.path("sub"));
    Program program({.args = {"sub", "good.txt", "nosuch.txt"}, .working_directory = dir.dir()});
    // The two unreadable names are not counted: the prompt is that of a single file, with no "file
    // 1 of 3" in it.
    ASSERT_TRUE(program.wait_row(9, "(END)")) << program.screen()->text();
    // While the pager has the screen a message would spoil it, so none may be written before the
    // end.
    EXPECT_EQ(program.output().find("scrivel:"), std::string::npos);
    program.send("q");
    EXPECT_EQ(program.pty().wait_exit(), exited_with(1));
    const std::string after = program.output().substr(program.output().find(kLeaveScreen));
    // Everything from the restoring bytes on is compared, so the messages must come after the main
    // screen is back, in the order of the arguments, with nothing in between. The exit status is 1
    // even though good.txt was shown.
    EXPECT_EQ(after, std::string(kLeaveScreen) +
                         "scrivel: sub: Is a directory\r\n"
                         "scrivel: nosuch.txt: No such file or directory\r\n");
  }
  {
    SCOPED_TRACE("a name with control characters shows carets");
    Program program({.args = {"no\x1b[2Jsuch"}, .working_directory = dir.dir()});
    EXPECT_EQ(program.pty().wait_exit(), exited_with(1));
    // The name comes from the user, and its escape sequence would clear the screen if it were
    // printed as it is.
    EXPECT_EQ(program.output(), "scrivel: no^[[2Jsuch: No such file or directory\r\n");
  }
}

TEST(ProgramInPty, NoFileWithAKeyboardForStandardInput) {
  // With neither an input nor a producer, standard input is the pty itself. There is nothing to
  // page, so the program must end with a message and not wait for typed text.
  Program program({.args = {}});
  EXPECT_EQ(program.pty().wait_exit(), exited_with(1));
  EXPECT_EQ(program.output(), "Missing filename (\"scrivel --help\" for help)\r\n");
}

// Into a pipe, what cat would write: every byte of every input, control bytes and all.
TEST(Program, CopiesLikeCatWhenStandardOutputIsNoTerminal) {
  ScratchDir dir;
  const std::string raw = "\x1b[2Jred\x1b[31m\r\nN\bNA\bA \xff\x00end";
  const std::string a = dir.write("a", raw + "\n");
  // Without a final line feed this file shows whether the copy adds one. In the row with "-" the
  // three inputs run together as "no final line feedmidno final line feed".
  const std::string b = dir.write("b", "no final line feed");
  const struct {
    const char* name;
    Args args;
    std::string input;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"files", {a, b}, "", raw + "\nno final line feed", "", 0},
      {"standard input", {}, "from\x01stdin", "from\x01stdin", "", 0},
      {"- among files", {b, "-", b}, "mid", "no final line feedmidno final line feed", "", 0},
      {"a missing file",
       {a, dir.path("nosuch"), b},
       "",
       raw + "\nno final line feed",
       "scrivel: " + dir.path("nosuch") + ": No such file or directory\n",
       1},
      {"options are read", {"-NS", "--", b}, "", "no final line feed", "", 0},
  };
  // The options are read but do not alter the copy: -NS adds no line numbers. A missing file does
  // not stop the copy either; the files after it still follow, and only the status and the error
  // output tell of it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args argv = {SCRIVEL_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // There is no pty here: both outputs are captured apart, so a message mixed into the copied
    // bytes would show up in run.out.
    const auto run = run_captured(argv, {}, c.input);
    EXPECT_EQ(run.status, exited_with(c.status));
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// Asked-for text goes to standard output with status 0, and mistakes go to standard error with
// status 2. That sets them apart from the 1 of an unreadable file.
TEST(Program, HelpVersionAndUsageErrors) {
  const auto help = run_captured({SCRIVEL_PROGRAM, "--help"});
  EXPECT_EQ(help.status, exited_with(0));
  EXPECT_TRUE(help.out.starts_with("Usage: scrivel [OPTIONS] [FILE...]\n")) << help.out;
  EXPECT_NE(help.out.find("Keys:\n"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const auto version = run_captured({SCRIVEL_PROGRAM, "--version"});
  EXPECT_EQ(version.status, exited_with(0));
  EXPECT_EQ(version.out, "scrivel " SCRIVEL_VERSION "\n");

  const struct {
    const char* name;
    Args args;
    EnvChanges env;
    // The parser's message with the program's name before it. The usage text follows after a blank
    // line.
    std::string first_line;
  } mistakes[] = {
      {"unknown letter", {"-z"}, {}, "scrivel: unknown option '-z'"},
      {"unknown long option", {"--nope", "f"}, {}, "scrivel: unknown option '--nope'"},
      {"in SCRIVEL", {}, {"SCRIVEL=Nz"}, "scrivel: unknown option '-z' in SCRIVEL"},
      {"a start command",
       {"+x"},
       {},
       "scrivel: unknown start command '+x' (allowed: +N, +/PATTERN, +G, +F)"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.name);
    Args argv = {SCRIVEL_PROGRAM};
    argv.insert(argv.end(), m.args.begin(), m.args.end());
    const auto run = run_captured(argv, m.env);
    EXPECT_EQ(run.status, exited_with(2));
    // Standard output stays empty, so a mistake never puts usage text into a pipe that reads from
    // the program.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(m.first_line + "\n\nUsage: scrivel [OPTIONS] [FILE...]\n"))
        << run.err;
    EXPECT_NE(run.err.find("--hyperlinks"), std::string::npos) << "the usage lists the options";
  }
}

}  // namespace
}  // namespace scrivel_program::testing
