// SPDX-License-Identifier: MIT
// The screen's modes a host can ask for, seen from the terminal: content that fits on one
// screen printed instead of paged (less's -F), the main screen kept (less's -X), and the mouse
// wheel, whose reporting every way out turns off again.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "host_in_pty.hpp"
#include "stream_session.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::Fifo;
using scrivel::testing::fixture;
using scrivel::testing::fresh_pty_attributes;
using scrivel::testing::Host;
using scrivel::testing::kEnter;
using scrivel::testing::killed_by;
using scrivel::testing::kLeave;
using scrivel::testing::numbered;
using scrivel::testing::PtyOptions;
using scrivel::testing::PtyProcess;
using scrivel::testing::same_modes;
using scrivel::testing::StreamSession;
using scrivel::testing::VtermScreen;

// Drives a pager host on a pseudo-terminal and checks the bytes it writes, the screen those bytes
// make and the terminal modes left after it exits. The tests of printed content compare the
// complete output, so a stray mode change would fail them too. The main-screen and wheel tests
// also feed the output to an emulated screen and look at how it ends. Where the same text is drawn
// twice, the output size is recorded first and the search starts there, so that an earlier screen
// cannot satisfy the wait.
constexpr std::string_view kAlternateScreen = "\x1b[?1049h";
// Mode 1000 reports the buttons and 1006 selects the form of report the tests send, such as
// "<65;5;3M". They are turned off in the reverse order.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// Text as a cooked pty hands it over: its line feeds as CR LF.
std::string on_tty(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(OneScreen, ContentThatFitsIsPrintedAsItWouldBeDrawnAndThePagerEnds) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string printed;  // as the pty hands it over: its line feeds as CR LF
  } cases[] = {
      {"content alone", {"--lines=3"}, "L0\r\nL1\r\nL2\r\n"},
      {"header and footer around it, no rows between",
       {"--lines=2", "--header=Head", "--footer=Foot"},
       "Head\r\nL0\r\nL1\r\nFoot\r\n"},
      {"a line cut at the width, colours reset after",
       {"--lines=1", "--header=\x1b[1m" + std::string(30, 'w') + "\x1b[22m"},
       "\x1b[1m" + std::string(20, 'w') + "\x1b[22m\r\nL0\r\n\x1b[0m"},
      {"exactly a page", {"--lines=6"}, on_tty(numbered("L", 0, 6))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--quit-if-one-screen");
    // On six rows of 20 columns the header of 30 letters is cut to 20 with its closing sequence
    // kept, and six lines still count as one screen.
    StreamSession session(args, 6, 20);
    // No key is sent, so the exit shows that the pager ended by itself.
    EXPECT_EQ(session.pty().wait_exit(), exited_with(0));
    EXPECT_EQ(session.output(), c.printed);
    EXPECT_TRUE(same_modes(session.pty().attributes(), fresh_pty_attributes()));
  }
}

TEST(OneScreen, ArrivingContentIsPagedOnceItPassesOneScreenAndNothingIsWrittenBefore) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path(), "--quit-if-one-screen"}, 6, 20);
  // Six lines fill the six rows while the fifo stays open, so it is still undecided whether the
  // content fits; the seventh line decides it.
  ASSERT_TRUE(fifo.write(numbered("line ", 0, 6)));
  ASSERT_TRUE(session.wait_log("init"));
  // Longer than the first screen's wait without this option: it may still fit.
  session.settle(250ms);
  EXPECT_EQ(session.output(), "");
  ASSERT_TRUE(fifo.write("line 6\n"));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 7 lines")) << session.screen().text();
  EXPECT_TRUE(session.output().starts_with(kAlternateScreen));
  EXPECT_EQ(session.row(0), "line 0");
  session.quit();
}

TEST(OneScreen, ArrivingContentThatEndsFittingIsPrinted) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path(), "--quit-if-one-screen"}, 6, 20);
  ASSERT_TRUE(fifo.write(numbered("line ", 0, 2)));
  // Closing the fifo ends the content. Until then two lines leave open whether more will come, and
  // nothing could be printed yet.
  fifo.close();
  EXPECT_EQ(session.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(session.output(), "line 0\r\nline 1\r\n");
  EXPECT_TRUE(same_modes(session.pty().attributes(), fresh_pty_attributes()));
}

TEST(MainScreen, TheLastPageStaysOnTheTerminalWithTheCursorBelowIt) {
  for (const bool one_screen : {false, true}) {
    SCOPED_TRACE(one_screen ? "with -F too, on content longer than a screen" : "alone");
    // Thirty lines on 12 rows are more than one screen, so adding the one-screen option must
    // change nothing.
    std::vector<std::string> args = {"--lines=30", "--main-screen", "--reading"};
    if (one_screen) args.push_back("--quit-if-one-screen");
    StreamSession session(args, 12, 40);
    ASSERT_TRUE(session.wait_row(11, "L11")) << session.screen().text();
    EXPECT_EQ(session.output().find(kAlternateScreen), std::string::npos);
    // The rows the terminal showed go up before the first screen: a line feed for each row
    // from the bottom one (as CR LF where the terminal is still cooked).
    const std::string_view before =
        std::string_view(session.output()).substr(0, session.output().find("\x1b[?25l\x1b[?7l"));
    // A line feed scrolls only from the bottom row, so the cursor goes there first; twelve feeds
    // then push all 12 rows up.
    EXPECT_TRUE(before.starts_with("\x1b[12;1H")) << before;
    EXPECT_EQ(scrivel::testing::count(before, "\n"), 12u) << before;
    // The space pages from L0 to L12 at the top, and = shows the position: row 24 of 30 is 80%.
    session.pty().send(" =");
    ASSERT_TRUE(session.wait_bottom_row("rows 13-24 of 30 (80%)")) << session.screen().text();
    session.quit();
    session.settle(20ms);
    // Drawn once more without the message, then one row up for the cursor's line.
    EXPECT_FALSE(session.screen().alternate_screen());
    EXPECT_TRUE(session.screen().cursor_visible());
    // The page L12 to L23 filled rows 0 to 11. The final line feed moves it up by one, which
    // leaves L13 on top and the bottom row empty for the cursor.
    EXPECT_EQ(session.row(0), "L13") << session.screen().text();
    EXPECT_EQ(session.row(10), "L23");
    EXPECT_EQ(session.row(11), "");
    EXPECT_TRUE(session.output().ends_with("\x1b[12;1H\r\n\x1b[0m\x1b[?25h\x1b[?7h"));
    EXPECT_TRUE(same_modes(session.pty().attributes(), fresh_pty_attributes()));
  }
}

TEST(MouseWheel, ScrollsThreeLinesAndEveryOtherMouseEventDoesNothing) {
  Host host({"--lines=100", "--mouse"}, 6, 40);
  // L5 is the last of the six rows, so the first screen has been drawn when its output is fed
  // below.
  ASSERT_TRUE(host.pty().wait_for("L5"));
  EXPECT_TRUE(host.output().starts_with(std::string(kEnter) + std::string(kMouseOn)));
  VtermScreen screen(6, 40);
  screen.feed(host.output());
  // Feeds the screen just the bytes written since the report and returns whether there were any. A
  // false result shows that an event drew nothing, which an unchanged top row alone would not.
  const auto after = [&](std::string_view report) {
    const std::size_t seen = host.output().size();
    host.pty().send(report);
    host.pty().settle(50ms);
    screen.feed(std::string_view(host.output()).substr(seen));
    return host.output().size() > seen;
  };
  EXPECT_TRUE(after("\x1b[<65;5;3M"));  // the wheel down
  EXPECT_EQ(screen.row(0), "L3");
  // Sent in one write, the reports are still counted one by one: L3 to L6, back to L3, then L0.
  EXPECT_TRUE(after("\x1b[<65;5;3M\x1b[<64;5;3M\x1b[<64;5;3M"));  // down, then up twice
  EXPECT_EQ(screen.row(0), "L0");
  EXPECT_FALSE(after("\x1b[<0;5;3M\x1b[<0;5;3m\x1b[<35;7;2M"));  // a click, a move
  EXPECT_EQ(screen.row(0), "L0");
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_TRUE(host.output().ends_with(std::string(kMouseOff) + std::string(kLeave)));
}

TEST(MouseWheel, ReportingIsTurnedOffOnEveryWayOut) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string keys;
    // 0 means that no signal is sent and the keys end the run.
    int signal;
    scrivel::testing::ExitStatus status;
  } cases[] = {
      {"a quit", {}, "q", 0, exited_with(0)},
      {"the failure path", {"--fail-size-query=3"}, "j", 0, exited_with(0)},
      {"a fatal stop", {"--fatal-on-key=f"}, "f", 0, exited_with(101)},
      {"an exception", {"--throw-on-key=t"}, "t", 0, exited_with(0)},
      {"std::exit", {"--exit-on-key=x"}, "x", 0, exited_with(3)},
      {"std::abort", {"--abort-on-key=a"}, "a", 0, killed_by(SIGABRT)},
      {"an ending signal", {}, "", SIGTERM, killed_by(SIGTERM)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--fixture=" + fixture("framed.txt"), "--mouse"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Host host(args, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    // What is searched later starts here, after the first screen, so that it comes from the way
    // out.
    const std::size_t screen_end = host.output().size();
    if (c.signal != 0) ::kill(host.pty().pid(), c.signal);
    host.pty().send(c.keys);
    EXPECT_EQ(host.pty().wait_exit(), c.status);
    const std::string_view after = std::string_view(host.output()).substr(screen_end);
    // Reporting must go off directly before the screen is left. A search, not a match of the whole
    // tail, allows other output around the pair.
    EXPECT_NE(after.find(std::string(kMouseOff) + std::string(kLeave)), std::string::npos) << after;
    EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
  }
}

TEST(MouseWheel, AStopTurnsReportingOffAndTheContinueOnAgain) {
  PtyOptions options{6, 40, {}, {}};
  // Makes the host a job that can be stopped and continued; wait_for_job then gives the pid to
  // signal.
  options.as_job = true;
  PtyProcess host({SCRIVEL_PAGER_HOST, "--fixture=" + fixture("framed.txt"), "--mouse"}, options);
  ASSERT_TRUE(host.wait_for(scrivel::testing::kFooter));
  const pid_t job = host.wait_for_job();
  // kill with 0 or a negative pid reaches whole process groups, the test's own among them, so a
  // failed lookup has to end the test here.
  ASSERT_GT(job, 0);
  std::size_t seen = host.output().size();
  ::kill(job, SIGTSTP);
  ASSERT_TRUE(host.wait_for(kLeave, 5s, seen));
  // Compared whole: nothing else may be written between the signal and the stop.
  EXPECT_EQ(host.output().substr(seen), std::string(kMouseOff) + std::string(kLeave));
  seen = host.output().size();
  ::kill(job, SIGCONT);
  // The footer is already in the output from the first screen; without seen the wait would return
  // before the redraw.
  ASSERT_TRUE(host.wait_for(scrivel::testing::kFooter, 5s, seen));
  EXPECT_TRUE(std::string_view(host.output())
                  .substr(seen)
                  .starts_with(std::string(kEnter) + std::string(kMouseOn)));
  host.send("q");
  EXPECT_EQ(host.wait_exit(), exited_with(0));
}

}  // namespace
