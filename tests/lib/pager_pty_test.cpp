// SPDX-License-Identifier: MIT
// The pager seen from the terminal: the test host runs in a pty, and the tests check the bytes
// it writes, the screen they paint, the terminal modes it leaves, and its callbacks' log.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_in_pty.hpp"
#include "pty.hpp"
#include "screen.hpp"
#include "scrivel/events.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::Key;
using scrivel::testing::count;
using scrivel::testing::exited_with;
using scrivel::testing::fixture;
using scrivel::testing::fresh_pty_attributes;
using scrivel::testing::Host;
using scrivel::testing::kEnter;
using scrivel::testing::kFooter;
using scrivel::testing::killed_by;
using scrivel::testing::kLeave;
using scrivel::testing::move;
using scrivel::testing::process_state;
using scrivel::testing::PtyOptions;
using scrivel::testing::PtyProcess;
using scrivel::testing::same_modes;
using scrivel::testing::VtermScreen;

// Builds the line the host is expected to log for a forwarded key: three integers, without the
// line feed, which callers add. A plain v, for example, is logged as "key 15 118 0", where 118 is
// the character and 0 means no modifiers.
std::string key_line(Key key, scrivel::Modifiers modifiers = scrivel::Modifiers::None) {
  return fmt::format("key {} {} {}", static_cast<int>(key.code),
                     static_cast<std::uint32_t>(key.value), static_cast<int>(modifiers));
}

TEST(PagerInPty, TakesTheTerminalDrawsAndGivesItBack) {
  Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1)) << host.output();
  // The whole first screen, byte for byte: take the terminal, clear, then a cursor move before
  // each row. move() counts rows from 1, while VtermScreen::row() counts from 0, so the footer at
  // move(6) would be row(5) on an emulated screen.
  const std::string first_screen = std::string(kEnter) + "\x1b[2J" + move(1) + "Title one" +
                                   move(2) + "Title two" + move(3) + "alpha" + move(4) + "beta" +
                                   move(5) + "gamma" + move(6) + "the footer";
  // Read while the pager still runs; after the exit the same call gives the restored modes, which
  // the last check compares.
  const termios raw = host.pty().attributes();

  // Left alone, the pager draws nothing and calls nothing.
  host.pty().settle(200ms, 300ms);
  // Equality with the whole output, not a search in it, so a single byte written while idle fails
  // here.
  EXPECT_EQ(host.output(), first_screen);
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\n");

  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(host.output(), first_screen + std::string(kLeave));
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\nreturned scroll=0\n");

  // cfmakeraw changes its argument in place, so the untouched modes are kept in `before` for the
  // second comparison and only the copy is made raw.
  const termios before = fresh_pty_attributes();
  termios expected_raw = before;
  ::cfmakeraw(&expected_raw);
  EXPECT_TRUE(same_modes(raw, expected_raw)) << "raw mode is not what cfmakeraw makes";
  EXPECT_TRUE(same_modes(host.pty().attributes(), before)) << "the modes were not given back";
}

TEST(PagerInPty, ScrollKeysMoveTheContentWindow) {
  // 24 rows, three header lines and a footer line: page height 20, bottom limit 80.
  Host host({"--fixture=" + fixture("tall_header.txt"), "--lines=100"});
  ASSERT_TRUE(host.wait_screens(1));
  // The emulator lives through all the steps and keeps its state, as a real terminal would. Row 3
  // is the first content row, under the three header lines.
  VtermScreen screen(24, 80);
  screen.feed(host.output());
  ASSERT_EQ(screen.row(3), "L0");

  // The steps form one sequence, each starting where the one before ended, so their order matters.
  // PageDown goes from L2 by a page of 20 to L22, End to 100 - 20 = L80, and PageUp back to L60. A
  // step put in the middle shifts the lines expected after it.
  const struct {
    const char* name;
    std::string_view keys;
    const char* first_line;  // on the first content row
  } steps[] = {
      {"j", "j", "L1"},
      {"Down", "\x1b[B", "L2"},
      {"Enter", "\r", "L3"},
      {"Control+j (line feed)", "\n", "L4"},
      {"k", "k", "L3"},
      {"Up", "\x1b[A", "L2"},
      {"PageDown", "\x1b[6~", "L22"},
      {"End", "\x1b[F", "L80"},
      {"Down at the bottom limit", "\x1b[B", "L80"},
      {"PageUp", "\x1b[5~", "L60"},
      {"Home", "\x1b[H", "L0"},
      {"Up at the top still redraws", "\x1b[A", "L0"},
      {"End as ESC [ 4 ~", "\x1b[4~", "L80"},
      {"Home as ESC [ 1 ~", "\x1b[1~", "L0"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // The output only grows, so its size before the key marks where the new bytes start; the
    // emulator then gets each byte once.
    const std::size_t seen = host.output().size();
    ASSERT_TRUE(host.press(step.keys));
    screen.feed(std::string_view(host.output()).substr(seen));
    EXPECT_EQ(screen.row(0), "H1");
    EXPECT_EQ(screen.row(3), step.first_line);
    EXPECT_EQ(screen.row(23), "the footer");
  }
  // The pager's own keys reach no callback.
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=80\n");
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  // The last step was Home, which is why the position on return is 0 after all the scrolling.
  EXPECT_TRUE(host.log().ends_with("returned scroll=0\n"));
}

TEST(PagerInPty, EveryQuitKeyEndsThePagerWithoutACallback) {
  const struct {
    const char* name;
    std::string_view keys;
  } cases[] = {
      {"q", "q"},
      {"Q", "Q"},
      {"Esc alone", "\x1b"},
      {"Esc Esc", "\x1b\x1b"},
      {"Control+C", "\x03"},
      {"Alt+q", "\x1bq"},
  };
  // Each case needs a host of its own, because its key ends the process.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    // Sent with send() and not press(), since a quit key brings no further screen to wait for; the
    // count of one screen below checks that.
    host.pty().send(c.keys);
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_TRUE(host.output().ends_with(kLeave));
    EXPECT_EQ(host.screens(), 1u);
    EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\nreturned scroll=0\n");
  }
}

TEST(PagerInPty, OtherKeysGoToTheHostThenRefreshAndRedraw) {
  Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  // Several of these are near neighbours of the pager's own keys: c is not Control+C, and J is not
  // the j that scrolls. Capital letters are logged with the Shift modifier. Left reaches the host
  // here, while the host run with --reading options in reading_pty_test.cpp scrolls sideways with
  // it.
  const struct {
    std::string_view bytes;
    std::string logged;
  } keys[] = {
      {"x", key_line(Key::character('x'))},
      {"c", key_line(Key::character('c'))},
      {"C", key_line(Key::character('C'), scrivel::Modifiers::Shift)},
      {"J", key_line(Key::character('J'), scrivel::Modifiers::Shift)},
      {"\x1b[D", key_line(Key::Left)},
      {"\t", key_line(Key::Tab)},
  };
  std::string expected_log = "init\nrefresh 1 width=40\n";
  int refresh = 1;
  for (const auto& key : keys) {
    SCOPED_TRACE(key.logged);
    ASSERT_TRUE(host.press(key.bytes));
    // The expected log grows with each key, so the comparison also catches a late or repeated
    // callback from an earlier key. The first pass adds the line for x and then "refresh 2
    // width=40".
    expected_log += fmt::format("{}\nrefresh {} width=40\n", key.logged, ++refresh);
    EXPECT_EQ(host.log(), expected_log);
  }
  EXPECT_EQ(host.screens(), 1u + std::size(keys));
}

TEST(PagerInPty, KeysTypedAheadShareOneRefreshAndOneScreen) {
  Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  host.pty().send("xyz");  // one write: all three are waiting when the first is handled
  ASSERT_TRUE(host.wait_screens(2));
  // The second screen may already be there while a surplus third is still on its way. Without this
  // pause the count below could pass too early.
  host.pty().settle(200ms, 1s);
  EXPECT_EQ(host.screens(), 2u);
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\n" + key_line(Key::character('x')) + "\n" +
                            key_line(Key::character('y')) + "\n" + key_line(Key::character('z')) +
                            "\nrefresh 2 width=40\n");
}

TEST(PagerInPty, MouseReportsAreIgnored) {
  Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  // SGR mouse reports: the left button pressed and released at column 5, row 3, then a turn of the
  // wheel. If the parser gave up halfway through one, its digits and letters would come out as
  // forwarded keys and show in the log.
  host.pty().send("\x1b[<0;5;3M\x1b[<0;5;3m\x1b[<64;1;1M");
  ASSERT_TRUE(host.press("x"));  // the pager went on, and this is the one screen after the first
  EXPECT_EQ(host.screens(), 2u);
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\n" + key_line(Key::character('x')) +
                            "\nrefresh 2 width=40\n");
}

TEST(PagerInPty, AResizeRefreshesAndRedrawsAtTheNewSize) {
  Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  host.pty().resize(10, 50);
  ASSERT_TRUE(host.wait_screens(2));
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\nrefresh 2 width=50\n");
  // The emulator has the new size but is fed both screens, the old one for 6 rows included.
  VtermScreen screen(10, 50);
  screen.feed(host.output());
  EXPECT_EQ(screen.row(4), "gamma");
  // The first screen put its footer on this row, the last of 6. It is empty only if the redraw
  // cleared what the old size had left behind.
  EXPECT_EQ(screen.row(5), "");
  EXPECT_EQ(screen.row(9), "the footer");
}

TEST(PagerInPty, ResizesThatPileUpMakeOneRefresh) {
  // The first refresh lasts until the last of these resizes; they are all caught before the pager
  // waits again, and must come out as one event with the size at that moment.
  Host host({"--fixture=" + fixture("framed.txt"), "--hold-first-refresh=45"}, 6, 40);
  // Waits for the log and not for a screen: the refresh is logged before it is held, and the first
  // screen is drawn only after it returns.
  ASSERT_TRUE(host.wait_log("refresh 1"));
  for (std::uint16_t columns = 41; columns <= 45; ++columns) {
    host.pty().resize(6, columns);
    // Pending signals of the same number merge into one, so the gap gives each SIGWINCH the time
    // to be delivered by itself. Five deliveries must still end in one refresh.
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(host.wait_screens(2));
  host.pty().settle(200ms, 1s);
  // Width 40 is what the first refresh saw before the resizes began; 45 is the last size. None of
  // 41 to 44 may appear.
  EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\nrefresh 2 width=45\n");
  EXPECT_EQ(host.screens(), 2u);
}

TEST(PagerInPty, ACallbacksQuitTakesEffectAfterTheNextRefresh) {
  {
    SCOPED_TRACE("from on_keypress: on_refresh still runs, then no redraw");
    Host host({"--fixture=" + fixture("framed.txt"), "--quit-on-key=x"}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    host.pty().send("x");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_EQ(host.screens(), 1u);
    // The footer closes a screen, so finding it directly before the leave sequence shows that
    // nothing was drawn between the last screen and the exit.
    EXPECT_TRUE(host.output().ends_with(std::string(kFooter) + std::string(kLeave)));
    EXPECT_EQ(host.log(), "init\nrefresh 1 width=40\n" + key_line(Key::character('x')) +
                              "\nrefresh 2 width=40\nreturned scroll=0\n");
  }
  {
    SCOPED_TRACE("from the on_refresh of a resize: no redraw");
    Host host({"--fixture=" + fixture("framed.txt"), "--quit-on-refresh=2"}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    // The resize brings on refresh 2, the one that asks to quit. The count of one screen then
    // shows that the request is looked at between the refresh and the redraw.
    host.pty().resize(7, 40);
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_EQ(host.screens(), 1u);
    EXPECT_TRUE(host.output().ends_with(kLeave));
  }
  {
    SCOPED_TRACE("from the first on_refresh: scroll keys go on, the next forwarded key quits");
    Host host({"--fixture=" + fixture("framed.txt"), "--quit-on-refresh=1"}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    // The quit request is already recorded, yet a scroll key redraws as usual, because it runs no
    // callback after which the request would be looked at.
    ASSERT_TRUE(host.press("j"));
    host.pty().send("y");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_EQ(host.screens(), 2u);
    // The j left the position at 0: two header lines and a footer leave 3 of the 6 rows for
    // content, and the fixture has exactly 3 content lines, so there is nowhere to scroll.
    EXPECT_TRUE(host.log().ends_with("refresh 2 width=40\nreturned scroll=0\n"));
  }
}

TEST(PagerInPty, ASecondRunOfAQuitPagerEndsAtItsFirstForwardedKey) {
  Host host({"--fixture=" + fixture("framed.txt"), "--quit-on-key=x", "--runs=2"}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  // Ends the first run through the callback. The request stays recorded in the pager, so later a
  // plain y, which the callback does not treat as a quit, ends the second run.
  host.pty().send("x");
  ASSERT_TRUE(host.wait_screens(2));  // the second run's start
  // One enter sequence for each run: the second takes the terminal anew.
  EXPECT_EQ(count(host.output(), kEnter), 2u);
  ASSERT_TRUE(host.press("j"));
  host.pty().send("y");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(count(host.output(), kLeave), 2u);
  EXPECT_EQ(count(host.log(), "returned"), 2u);
}

TEST(PagerInPty, ReadsTheKeysFromDevTtyWhenStandardInputIsNoTerminal) {
  Host host({"--fixture=" + fixture("framed.txt"), "--stdin-null"}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1)) << host.output();
  ASSERT_TRUE(host.press("j"));
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_TRUE(host.output().ends_with(kLeave));
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

TEST(PagerInPty, TheHostsSignalHandlersAndDescriptorsAreAsBeforeOnceRunReturns) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"keys from standard input", {}},
      {"keys from /dev/tty, opened for the run", {"--stdin-null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two runs in one process, so a handler or descriptor left behind by the first would still be
    // there when the second is checked.
    std::vector<std::string> args = {"--fixture=" + fixture("framed.txt"), "--host-handlers",
                                     "--runs=2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Host host(args, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    host.pty().resize(7, 40);  // the pager's own SIGWINCH handler is at work during the run
    // Screen 1 opens the first run, screen 2 answers the resize and screen 3 opens the second run.
    // Waiting for screen 2 makes sure that the resize was handled before q ends the run.
    ASSERT_TRUE(host.wait_screens(2));
    host.pty().send("q");
    ASSERT_TRUE(host.wait_screens(3));
    host.pty().send("q");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    // The host logs this pair after each run, hence two.
    EXPECT_EQ(count(host.log(), "handlers kept\ndescriptors as before\n"), 2u) << host.log();
  }
}

TEST(PagerInPty, LongLinesAreCutAtTheRightMarginAndTheFrameStays) {
  // Lines of 96 and more columns on 40: with autowrap on, the rest would run into the rows below
  // and the long footer on the last row would scroll the header away; without it, every
  // character past the margin would land on the last column and show the line's last one. Only
  // the first 40 columns are written.
  Host host({"--fixture=" + fixture("long_lines.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  // Moves the top from row0 to row1, so the cut is checked on a redraw after scrolling too.
  ASSERT_TRUE(host.press("j"));
  VtermScreen screen(6, 40);
  screen.feed(host.output());
  // Each expected row is exactly 40 columns: "row1 " is 5, the A's 30 and the B's 5; "Title " is 6
  // and 34 t's; "the footer " is 11 and 29 f's.
  const std::string a30(30, 'A');
  EXPECT_EQ(screen.rows(), (std::vector<std::string>{
                               "Title " + std::string(34, 't'), "row1 " + a30 + "BBBBB",
                               "row2 " + a30 + "BBBBB", "row3 " + a30 + "BBBBB",
                               "row4 " + a30 + "BBBBB", "the footer " + std::string(29, 'f')}))
      << screen.text();
  // Five B's fit before the margin, so a sixth in the raw bytes means that text past it was
  // written, even if the emulated screen looks right.
  EXPECT_EQ(host.output().find("BBBBBB"), std::string::npos);
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
}

TEST(PagerInPty, AnArrowKeySplitAcrossReadsIsTheArrow) {
  // The escape wait is 50 ms; a test thread that the scheduler kept away for longer than that
  // did not send the split key it meant to, so such a try is made again.
  constexpr auto kTooLate = 45ms;
  for (const auto gap : {5ms, 30ms}) {
    SCOPED_TRACE(gap.count());
    for (int attempt = 1;; ++attempt) {
      Host host({"--fixture=" + fixture("tall_header.txt"), "--lines=100"});
      ASSERT_TRUE(host.wait_screens(1));
      const auto sent = std::chrono::steady_clock::now();
      host.pty().send("\x1b");
      std::this_thread::sleep_for(gap);
      // A late try drops its host and starts over with a new one. The fifth goes on to the checks
      // however late it was, which bounds the loop.
      if (std::chrono::steady_clock::now() - sent >= kTooLate && attempt < 5) continue;
      ASSERT_TRUE(host.press("[B"));
      VtermScreen screen(24, 80);
      screen.feed(host.output());
      EXPECT_EQ(screen.row(3), "L1");
      host.pty().send("q");
      EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
      // No key line and no early end: the ESC was not taken for a quit, nor "[" and "B" for keys
      // of their own, and the position moved by one.
      EXPECT_EQ(host.log(), "init\nrefresh 1 width=80\nreturned scroll=1\n");
      break;
    }
  }
}

TEST(PagerInPty, ALoneEscQuitsOnceNoByteFollows) {
  Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  host.pty().send("\x1b");
  // Nothing more is sent, so the exit can only come from the wait for further bytes running out.
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(host.output().substr(host.output().size() - kLeave.size()), kLeave);
  EXPECT_EQ(host.screens(), 1u);
}

TEST(PagerInPty, RunSaysWhetherItEndedByItsFailurePath) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string_view keys;
    const char* result;
  } cases[] = {
      {"quit key", {}, "q", "not failed"},
      {"callback's quit", {"--quit-on-key=x"}, "x", "not failed"},
      {"input reader fails", {"--fail-pipe"}, "", "failed"},
      {"cleanup fails", {"--fail-leave"}, "q", "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--fixture=" + fixture("framed.txt"), "--log-result"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Host host(args, 6, 40);
    // An empty `keys` marks the case in which the run ends by itself, so there is neither a screen
    // to wait for nor a key to send.
    if (!c.keys.empty()) {
      ASSERT_TRUE(host.wait_screens(1));
      host.pty().send(c.keys);
    }
    // The exit status is 0 even where the run failed; the outcome is told only by the log's last
    // line.
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_TRUE(host.log().ends_with(fmt::format("returned scroll=0\n{}\n", c.result)))
        << host.log();
  }
}

TEST(PagerInPty, AnExceptionFromACallbackLeavesRunAfterTheTerminalIsBack) {
  {
    SCOPED_TRACE("caught by the host");
    Host host({"--fixture=" + fixture("framed.txt"), "--throw-on-key=t"}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    host.pty().send("t");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
    EXPECT_TRUE(host.output().ends_with(kLeave));
    EXPECT_TRUE(host.log().ends_with("caught host threw\nreturned scroll=0\n")) << host.log();
    EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
  }
  {
    SCOPED_TRACE("caught by nobody: std::terminate");
    Host host({"--fixture=" + fixture("framed.txt"), "--throw-on-key=t", "--uncaught"}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    // Marks the end of the first screen, so that the check below looks only at what came after it.
    const std::size_t screen_end = host.output().size();
    host.pty().send("t");
    EXPECT_EQ(host.pty().wait_exit(), killed_by(SIGABRT));
    // starts_with and not ends_with, since the C++ runtime may print a message of its own after
    // the terminal is given back. An aborted process can restore nothing later, so the leave
    // sequence and the modes must come before the abort.
    EXPECT_TRUE(std::string_view(host.output()).substr(screen_end).starts_with(kLeave));
    EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
  }
}

}  // namespace
