// SPDX-License-Identifier: MIT
// The loader against a fake tinct: layout of its output, its command line, its descriptors,
// and the fatal stops on a missing highlighter or undecodable output.
#include "loader.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utf8cpp/utf8.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config.hpp"
#include "fakes.hpp"
#include "key_handler.hpp"
#include "loader_fixture.hpp"
#include "scrivel/lines.hpp"

namespace tinct_scrivel {
namespace {

using scrivel::Key;
using scrivel::KeyPress;
using scrivel::PagerHandle;
using testing::FakePrograms;
using testing::Lines;
using testing::LoaderTest;
using testing::stored;
namespace fs = std::filesystem;

// Scripts what a fake tinct prints, runs a Loader over it and checks the header, buffer, footer
// and scroll position left in the PagerHandle, or the command line and descriptors the fake
// recorded. The fake must be set up before the load, since the loader reads its output during that
// call. Fatal stops run as death tests because the loader ends the process with status 101 instead
// of returning an error. The remaining tests give strings straight to check_utf8 and lay_out,
// which do return errors, and run no program.
struct LayoutCase {
  const char* name;
  std::optional<std::string> earlier;  // the output of a run before the one looked at
  std::string output;
  std::optional<Lines> header;
  Lines buffer;
  std::optional<Lines> footer;
};

// The first three lines are the header, the last is the footer and whatever lies between is
// content; fewer than four lines give none of these. One final line feed ends the last line and
// adds none: "h1\nh2\nh3\nc1\n\n" is five lines, the fifth empty. Its footer is therefore present
// but empty, Lines{}, which the table keeps apart from {}, no footer at all.
TEST_F(LoaderTest, LaysOutHeaderContentAndFooter) {
  const std::string five = "a\nb\nc\nbody\nfoot\n";
  const LayoutCase cases[] = {
      {"no output", {}, "", {}, {}, {}},
      {"one line", {}, "one\n", {}, {}, {}},
      {"two lines", {}, "one\ntwo\n", {}, {}, {}},
      {"three lines", {}, "h1\nh2\nh3\n", {}, {}, {}},
      {"four lines: no content", {}, "h1\nh2\nh3\nf", Lines{"h1", "h2", "h3"}, {}, Lines{"f"}},
      {"six lines with a final line feed",
       {},
       "h1\nh2\nh3\nc1\nc2\nf\n",
       Lines{"h1", "h2", "h3"},
       {"c1", "c2"},
       Lines{"f"}},
      {"carriage returns dropped everywhere",
       {},
       "h1\r\nh2\r\nh3\r\nc1\r\nf\r\n",
       Lines{"h1", "h2", "h3"},
       {"c1"},
       Lines{"f"}},
      {"two final line feeds: empty footer",
       {},
       "h1\nh2\nh3\nc1\n\n",
       Lines{"h1", "h2", "h3"},
       {"c1"},
       Lines{}},
      {"colour sequences, tabs and inner carriage returns kept",
       {},
       "\x1b[1mh1\x1b[0m\nh2\nh3\n\tc\x1b[31m1\rx\x1b[0m\nf\n",
       Lines{"\x1b[1mh1\x1b[0m", "h2", "h3"},
       {"\tc\x1b[31m1\rx\x1b[0m"},
       Lines{"f"}},
      {"short output keeps the earlier header and footer",
       five,
       "x\ny\n",
       Lines{"a", "b", "c"},
       {},
       Lines{"foot"}},
      {"no output keeps the earlier header and footer",
       five,
       "",
       Lines{"a", "b", "c"},
       {},
       Lines{"foot"}},
      {"a new full output replaces everything",
       five,
       "x\ny\nz\nnew\nend\n",
       Lines{"x", "y", "z"},
       {"new"},
       Lines{"end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagerHandle handle;
    const Loader loader{config, file};
    // Both loads go into the same handle, as on a reload. After the five-line run, "x\ny\n" must
    // empty the buffer yet leave header a, b, c and footer foot standing.
    if (c.earlier) {
      fakes.set_output("tinct", *c.earlier);
      load(handle, loader);
    }
    fakes.set_output("tinct", c.output);
    load(handle, loader);
    EXPECT_EQ(handle.header, c.header);
    EXPECT_EQ(stored(handle.buffer), c.buffer);
    EXPECT_EQ(handle.footer, c.footer);
  }
}

// Position 50 lies past the end in both runs, with ten rows of content and with none, so a loader
// that clamped it to the new content would fail. The long output has 14 lines: three of header,
// ten of content and one of footer.
TEST_F(LoaderTest, RestoresTheScrollPositionEvenPastTheEnd) {
  std::string ten_lines = "h1\nh2\nh3\n";
  for (int i = 0; i < 10; ++i) ten_lines += "line " + std::to_string(i) + "\n";
  ten_lines += "footer\n";
  for (const std::string& output : {ten_lines, std::string("short\n")}) {
    SCOPED_TRACE(output);
    fakes.set_output("tinct", output);
    PagerHandle handle;
    // This row must be gone after the load; if new content were added to the old, the sizes would
    // be 11 and 1 instead of 10 and 0.
    handle.append("old content");
    handle.set_scroll_position(50);
    load(handle, Loader{config, file});
    EXPECT_EQ(handle.scroll_position(), 50u);
    EXPECT_EQ(handle.buffer.size(), output == ten_lines ? 10u : 0u);
  }
}

// style and wrap hold just the part after the equals sign of --style= and --wrap=.
struct CommandCase {
  const char* name;
  std::vector<KeyPress> presses;
  std::string style;
  std::string wrap;
};

// The settings are changed by a real KeyHandler sharing the config with the loader, so this covers
// the whole way from a key press to tinct's arguments.
TEST_F(LoaderTest, CommandLineFollowsTheSettings) {
  const auto press = [](char32_t c, scrivel::Modifiers m = scrivel::Modifiers::None) {
    return KeyPress{Key::character(c), m};
  };
  const CommandCase cases[] = {
      {"defaults", {}, "full", "character"},
      {"n", {press('n')}, "header,grid,snip", "character"},
      {"n n", {press('n'), press('n')}, "full", "character"},
      {"w", {press('w')}, "full", "never"},
      {"w w", {press('w'), press('w')}, "full", "character"},
      {"n w", {press('n'), press('w')}, "header,grid,snip", "never"},
      {"Control+n and Alt+w",
       {press('n', scrivel::Modifiers::Control), press('w', scrivel::Modifiers::Alt)},
       "header,grid,snip",
       "never"},
      {"upper case changes nothing", {press('N'), press('W'), press('E')}, "full", "character"},
  };
  // Empty output is enough here, as the recorded arguments are all that is looked at.
  fakes.set_output("tinct", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh config for each case is needed because n and w invert their setting: with a shared
    // one, the presses of one case would carry over into the next.
    const SharedConfig settings = make_shared_config();
    const KeyHandler keys{settings};
    PagerHandle handle;
    for (const auto& p : c.presses) keys(handle, p);
    load(handle, Loader{settings, file});
    // The whole vector is compared, so the order of the arguments counts too. The width 97 is the
    // fixture's kColumns, which shows that the loader asked the terminal on standard output for
    // it.
    const std::vector<std::string> expected = {
        "tinct",          "--style=" + c.style, "--force-colorization",
        "--paging=never", "--wrap=" + c.wrap,   "--terminal-width=97",
        "notes.txt"};
    ASSERT_FALSE(fakes.runs("tinct").empty());
    EXPECT_EQ(fakes.runs("tinct").back(), expected);
  }
}

// A name that starts with a dash gets "./" in front, so that tinct cannot take it for an option;
// it still names the same file. A dash further on, as in dir/-x, changes nothing. The empty name
// must still arrive as an argument of its own, and bytes such as \xff that are not valid UTF-8
// must pass unchanged.
TEST_F(LoaderTest, PassesFileByteForByteExceptALeadingDash) {
  const std::pair<std::string, std::string> cases[] = {
      {"notes.txt", "notes.txt"},
      {"", ""},
      {"caf\xe9 \xff\xfe.txt", "caf\xe9 \xff\xfe.txt"},
      {"with blank and 'quote'", "with blank and 'quote'"},
      {"dir/-x", "dir/-x"},
      {"-x", "./-x"},
      {"--style=full", "./--style=full"},
      {"-", "./-"},
  };
  fakes.set_output("tinct", "");
  for (const auto& [given, passed] : cases) {
    SCOPED_TRACE(given);
    file = given;
    PagerHandle handle;
    load(handle, Loader{config, file});
    ASSERT_FALSE(fakes.runs("tinct").empty());
    EXPECT_EQ(fakes.runs("tinct").back().back(), passed);
  }
}

// Besides its null input and two pipes, tinct gets the row map's file, named to it by
// TINCT_ROW_MAP_FD, and no other descriptor of the viewer's; without a copy of FILE it is told
// of none, whatever the viewer's own environment says.
TEST_F(LoaderTest, HighlighterGetsNullInputTwoPipesTheRowMapAndNoOtherDescriptorOfOurs) {
  ::setenv("TINCT_INPUT_FD", "0", 1);
  ::setenv("TINCT_ROW_MAP_FD", "1", 1);
  // The values 0 and 1 set above are open descriptors, so a loader that let the viewer's own
  // variables through would hand on a plausible but wrong number. They are unset straight after
  // the load to keep them out of later tests.
  load_output("");
  ::unsetenv("TINCT_INPUT_FD");
  ::unsetenv("TINCT_ROW_MAP_FD");
  const auto inherited = testing::inheritable_descriptors();
  const auto fds = fakes.descriptors("tinct");
  const auto [map, input] = fakes.handed("tinct");
  EXPECT_EQ(input, "unset");
  ASSERT_NE(map, "unset");
  // The checks below index the first three entries, so a shorter list has to end the test here.
  ASSERT_GE(fds.size(), 3u);
  EXPECT_EQ(fds[0], std::pair(0, std::string("null")));
  EXPECT_EQ(fds[1], std::pair(1, std::string("pipe")));
  EXPECT_EQ(fds[2], std::pair(2, std::string("pipe")));
  int map_seen = 0;
  for (std::size_t i = 3; i < fds.size(); ++i) {
    if (std::to_string(fds[i].first) == map) {
      ++map_seen;
      continue;
    }
    // Numbers in inherited are tolerated, since they need not come from the loader; anything else
    // above 2 that is not the row map counts as a leak.
    EXPECT_TRUE(inherited.contains(fds[i].first)) << "descriptor " << fds[i].first << " leaked";
  }
  // The loop starts at 3, so a map placed on one of the three standard descriptors would leave the
  // count at 0 and fail as well.
  EXPECT_EQ(map_seen, 1);
}

// A failure is no error of the viewer. Without output, the first line of tinct's standard error
// becomes the footer, so that the bottom row says why the page is empty; with output, the
// output is laid out as always, and a tinct that succeeds leaves an empty page empty.
TEST_F(LoaderTest, AFailureIsNoErrorAndWithoutOutputItsFirstErrorLineIsTheFooter) {
  fakes.set_status("tinct", 3);
  fakes.set_error("tinct", "tinct: notes.txt: No such file or directory\nsecond line\n");
  const PagerHandle silent = load_output("");
  EXPECT_EQ(silent.header, std::nullopt);
  EXPECT_TRUE(silent.buffer.empty());
  EXPECT_EQ(silent.footer, Lines{"tinct: notes.txt: No such file or directory"});

  // The status is still 3 and the error text still set; the added output alone makes the footer f
  // instead of the error line.
  const PagerHandle partial = load_output("h1\nh2\nh3\nc\nf\n");
  EXPECT_EQ(stored(partial.buffer), Lines{"c"});
  EXPECT_EQ(partial.footer, Lines{"f"});

  // Just the status changes, and the error text stays. The missing footer thus shows that the exit
  // status decides whether an error line is shown, not the mere presence of error output.
  fakes.set_status("tinct", 0);
  const PagerHandle succeeded = load_output("");
  EXPECT_EQ(succeeded.footer, std::nullopt);
}

TEST_F(LoaderTest, ReadsMegabytesFromBothPipesWithoutStalling) {
  // The fake writes all of its error output before any standard output, so a reader that
  // waited on one pipe alone would never see either end.
  fakes.set_error("tinct", std::string(4 << 20, 'e'));
  std::string output = "h1\nh2\nh3\n";
  // With its line feed a row is 100 bytes, so 40,000 rows make about 4 MB, next to 4 MiB of error
  // text. Both are far more than a pipe normally holds, so the fake blocks unless the loader
  // drains them.
  const std::string line(99, 'x');
  constexpr std::size_t kLines = 40000;
  for (std::size_t i = 0; i < kLines; ++i) output += line + "\n";
  output += "footer\n";
  const PagerHandle handle = load_output(output);
  EXPECT_EQ(handle.header, (Lines{"h1", "h2", "h3"}));
  ASSERT_EQ(handle.buffer.size(), kLines);
  EXPECT_EQ(handle.buffer[kLines - 1], line);
  EXPECT_EQ(handle.footer, Lines{"footer"});
}

TEST_F(LoaderTest, UndecodableOutputIsAFatalStopNamingTheOffset) {
  // "h1\nh2\n" takes up bytes 0 to 5, so \xc3 stands at offset 6. It opens a two-byte sequence,
  // but \x28 is an ordinary parenthesis and cannot continue it; the offset reported is that of the
  // opening byte.
  EXPECT_EXIT(load_output("h1\nh2\n\xc3\x28 rest\n"), ::testing::ExitedWithCode(101),
              ::testing::HasSubstr("Could not decode 'tinct' output: Custom { kind: InvalidData, "
                                   "error: \"invalid UTF-8 at byte offset 6\" }"));
}

TEST_F(LoaderTest, MissingOrUnrunnableHighlighterIsAFatalStop) {
  const std::pair<const char*, const char*> cases[] = {
      {"not on PATH", "Failed to run 'tinct': Os { code: 2, kind: NotFound"},
      {"not executable", "Failed to run 'tinct': Os { code: 13, kind: PermissionDenied"},
  };
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    // Nothing is installed in this second set of programs, so its bin directory has no tinct. PATH
    // is then set to that directory alone, which keeps the fixture's fake, or an installed tinct,
    // from being found instead.
    const FakePrograms empty;
    if (std::string(name) == "not executable") {
      std::ofstream(empty.bin() / "tinct") << "#!/bin/sh\n";
      // With no execute bit at all, running the file fails with error 13 even for root, so the
      // case does not depend on who runs the tests.
      fs::permissions(empty.bin() / "tinct", fs::perms::owner_read | fs::perms::owner_write);
    }
    ::setenv("PATH", empty.bin().c_str(), 1);
    EXPECT_EXIT(load_output(""), ::testing::ExitedWithCode(101), ::testing::HasSubstr(report));
  }
}

struct Utf8Case {
  const char* name;
  std::string text;
  std::optional<std::size_t> invalid_at;
};

// invalid_at is where the faulty sequence starts, not where the fault shows: "abc\xe2\x82" breaks
// off at its end but is reported at 3. The literal in "truncated before ASCII" is split in two
// because a hex escape takes in all hex digits after it, and would swallow the a to f of
// "abcdefgh".
TEST(CheckUtf8, AcceptsOnlyStrictUtf8) {
  const Utf8Case cases[] = {
      {"empty", "", {}},
      {"ascii and colour", "\x1b[31mred\x1b[0m\n", {}},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", {}},
      {"highest code point", "\xf4\x8f\xbf\xbf", {}},
      {"lone continuation byte", "ab\x80", 2},
      {"overlong slash", "a\xc0\xaf", 1},
      {"overlong three bytes", "\xe0\x80\xaf", 0},
      {"surrogate", "ok\xed\xa0\x80", 2},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"truncated at the end", "abc\xe2\x82", 3},
      {"byte ff", "\xff", 0},
      {"invalid after a run of ASCII", "0123456789abcdef\x80", 16},
      {"valid after a run of ASCII", "0123456789abcdef\xc3\xa9xyz", {}},
      {"truncated before ASCII",
       "\xe2\x82"
       "abcdefgh",
       0},
      {"invalid after a valid sequence", "x\xe2\x94\x82\xc3", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = check_utf8(c.text);
    EXPECT_EQ(checked.has_value(), !c.invalid_at.has_value());
    // Both sides are tested because a mismatch, already recorded by the check above, leaves either
    // no error or no expected offset to read.
    if (!checked && c.invalid_at) {
      EXPECT_EQ(checked.error().kind, scrivel::ErrorKind::InvalidData);
      EXPECT_EQ(checked.error().message,
                "invalid UTF-8 at byte offset " + std::to_string(*c.invalid_at));
    }
  }
}

// Outputs larger than the layout's window of a megabyte, against the line rule applied to the
// whole text at once.
TEST(LayOut, ChecksAndSplitsOutputsOfManyWindows) {
  const std::string header = "h1\nh2\nh3\n";
  const std::string long_line(3 << 20, 'x');
  std::string many;
  // The lines come to about 1.6 MB, more than one window. Their lengths vary with the number of
  // digits, and each carries a three-byte character and a carriage return.
  for (int i = 0; i < 100'000; ++i) many += "line " + std::to_string(i) + " \xe2\x94\x82\r\n";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::size_t> invalid_at;
  } cases[] = {
      {"many short lines", header + many + "footer\n", {}},
      {"a line longer than a window", header + "a\n" + long_line + "\nb\nfooter", {}},
      {"only long lines", header + long_line + "\n" + long_line + "\n" + long_line, {}},
      {"invalid in a later window", header + many + "bad \xff\nfooter\n",
       header.size() + many.size() + 4},
      {"invalid at the end of a long line", header + long_line + "\xc3\nfooter\n",
       header.size() + long_line.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagerHandle handle;
    std::size_t done = 0;
    // The callback is told how far the text has been dealt with. Each call must get beyond the one
    // before, and the first beyond 0; after success the last must have reached the end of the
    // text.
    const auto laid = lay_out(handle, c.text, [&](std::size_t upto) {
      EXPECT_GT(upto, done);
      done = upto;
    });
    if (c.invalid_at) {
      ASSERT_FALSE(laid);
      EXPECT_EQ(laid.error().message,
                "invalid UTF-8 at byte offset " + std::to_string(*c.invalid_at));
      continue;
    }
    ASSERT_TRUE(laid) << laid.error().message;
    EXPECT_EQ(done, c.text.size());
    // split_lines sees the whole text at once and so knows nothing of windows. Its first three
    // lines must equal the header, its last the footer and the rest the buffer, even where a line
    // spans several windows.
    const auto lines = scrivel::split_lines(c.text);
    EXPECT_EQ(handle.header, (Lines{"h1", "h2", "h3"}));
    EXPECT_EQ(stored(handle.buffer), Lines(lines.begin() + 3, lines.end() - 1));
    EXPECT_EQ(handle.footer, Lines{std::string(lines.back())});
  }
}

// Twelve pieces in three places give 1,728 texts. Incomplete pieces can be completed by their
// neighbour: \xc3 followed by \x80 is a valid character, while \xc3 followed by "a" is a fault at
// the start of \xc3.
TEST(CheckUtf8, FindsTheFirstFaultWhereTheLibraryDoes) {
  // Every sequence of three of these pieces, with ASCII before, between and after the others.
  const std::vector<std::string> pieces = {
      "a",        "abcdefghij", "\x80",         "\xc3",
      "\xc3\xa9", "\xe2\x82",   "\xe2\x82\xac", "\xf0\x9f\x98",
      "\xff",     "\xc0\xaf",   "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  for (const auto& a : pieces) {
    for (const auto& b : pieces) {
      for (const auto& c : pieces) {
        const std::string text = a + b + c;
        // find_invalid returns the start of the first faulty sequence, or the end of the text if
        // there is none, so its distance from the beginning is the offset check_utf8 has to
        // report.
        const auto invalid = utf8::find_invalid(text.begin(), text.end());
        const auto checked = check_utf8(text);
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_EQ(checked.has_value(), invalid == text.end());
        if (!checked) {
          EXPECT_EQ(checked.error().message,
                    "invalid UTF-8 at byte offset " + std::to_string(invalid - text.begin()));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tinct_scrivel
