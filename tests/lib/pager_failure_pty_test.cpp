// SPDX-License-Identifier: MIT
// The pager's ways out when something fails, seen from the terminal: no terminal, an input reader
// that cannot be set up, failed queries and writes, fatal stops, ending signals, exit and abort.
// Each gives the terminal back as it was and reports what failed.
#include <signal.h>
#include <termios.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_in_pty.hpp"
#include "pty.hpp"
#include "screen.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::fixture;
using scrivel::testing::fresh_pty_attributes;
using scrivel::testing::Host;
using scrivel::testing::kFooter;
using scrivel::testing::killed_by;
using scrivel::testing::kLeave;
using scrivel::testing::same_modes;
using scrivel::testing::VtermScreen;

// The report is compared with bare line feeds, because no terminal turns them into CR LF here; the
// tests that run on a pty pass the same kind of text through on_tty.
TEST(PagerFailure, WithNoTerminalAtAllNothingIsWrittenAndTheFailureIsReported) {
  const auto run = scrivel::testing::run_captured({SCRIVEL_PAGER_HOST});
  // The host's main returns 0 whether or not the run failed, so status 0 shows that the failure
  // came back to the caller instead of ending the process.
  EXPECT_EQ(run.status, exited_with(0));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "[src/lib:200] &e = Custom {\n    kind: Other,\n"
            "    error: \"standard output is not a terminal\",\n}\n");
}

// After the failure the terminal is cooked again, so the report's line feeds come out as CR LF.
std::string on_tty(std::string text) {
  std::string out;
  for (char c : text) {
    // A CR goes in before each LF, so "}\n" becomes "}\r\n"; other characters pass unchanged.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// --fail-pipe makes the pipe call of the terminal record fail with EMFILE. The report carries the
// pager's own message of kind Other, not that system error.
TEST(PagerFailure, AnInputReaderThatCannotBeSetUpIsReportedBeforeAnythingIsWritten) {
  Host host({"--fixture=" + fixture("framed.txt"), "--fail-pipe"}, 6, 40);
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  // Comparing the whole output, not just its end, proves that no screen was entered before the
  // report.
  EXPECT_EQ(host.output(), on_tty("[src/lib:200] &e = Custom {\n    kind: Other,\n"
                                  "    error: \"Failed to initialize input reader\",\n}\n"));
  // The host logs a line from its init and refresh callbacks, so a log holding just the return
  // line shows that neither ran.
  EXPECT_EQ(host.log(), "returned scroll=0\n");
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

// The injected call counts size queries on standard output and fails from the sixth on with EIO,
// the code 5 in the report. PageDown's first query is the fifth and succeeds, its second is the
// sixth and fails.
TEST(PagerFailure, ASecondPageDownQueryThatFailsLeavesThePositionAndIsReported) {
  // Queries: the first refresh's width, the first redraw, "j", its redraw, then PageDown's two.
  Host host({"--fixture=" + fixture("tall_header.txt"), "--lines=100", "--fail-size-query=6"});
  ASSERT_TRUE(host.wait_screens(1));
  // The first screen and "j" must be finished before PageDown is sent, or the sixth query would
  // not be PageDown's second.
  ASSERT_TRUE(host.press("j"));
  host.pty().send("\x1b[6~");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  // Two screens, the first and the one after "j", so the failed PageDown drew none; the scroll of
  // 1 below is the line "j" moved.
  EXPECT_EQ(host.screens(), 2u);
  EXPECT_TRUE(host.log().ends_with("returned scroll=1\n"));
  EXPECT_TRUE(host.output().ends_with(
      std::string(kLeave) + on_tty("[src/lib:200] &e = Os {\n    code: 5,\n    kind: Other,\n"
                                   "    message: \"Input/output error\",\n}\n")))
      << host.output();
}

TEST(PagerFailure, ACleanupThatFailsOnTheQuitPathIsTriedOnceMoreAndReported) {
  Host host({"--fixture=" + fixture("framed.txt"), "--fail-leave"}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  // The host logs "leave failed" at each refused write that begins by showing the cursor: once for
  // the quit, once for the retry. No key line appears, so "q" never reached the host's callback.
  EXPECT_EQ(host.log(),
            "init\nrefresh 1 width=40\nleave failed\nleave failed\nreturned scroll=0\n");
  // Raw mode went off before the failed write, so the report comes out cooked.
  EXPECT_TRUE(host.output().ends_with(
      std::string(kFooter) + on_tty("[src/lib:200] &e = Os {\n    code: 5,\n    kind: Other,\n"
                                    "    message: \"Input/output error\",\n}\n")))
      << host.output();
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

TEST(PagerFailure, AFatalStopInACallbackGivesTheTerminalBackFirst) {
  Host host({"--fixture=" + fixture("framed.txt"), "--fatal-on-key=f"}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  // Taken while the pager waits for a key, so the slice from here on holds just what the stop
  // itself writes.
  const std::size_t screen_end = host.output().size();
  host.pty().send("f");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(101));
  const std::string_view after = std::string_view(host.output()).substr(screen_end);
  EXPECT_TRUE(after.starts_with(std::string(kLeave) + "fatal: host stopped\r\n")) << after;
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));

  // The report stays readable on the main screen.
  VtermScreen screen(6, 40);
  // Replaying the whole output through an emulator shows what a user is left with: row 0 holds the
  // report, not a remnant of the pager's screen.
  screen.feed(host.output());
  EXPECT_FALSE(screen.alternate_screen());
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.row(0), "fatal: host stopped");
}

TEST(PagerFailure, AHostsOwnStopGivesTheTerminalBackThroughThePublicCall) {
  Host host({"--fixture=" + fixture("framed.txt"), "--give-back-on-key=g"}, 6, 40);
  ASSERT_TRUE(host.wait_screens(1));
  const std::size_t screen_end = host.output().size();
  host.pty().send("g");
  // The host ends with _exit, which runs no exit handlers, so the leave sequence must come from
  // the public call.
  EXPECT_EQ(host.pty().wait_exit(), exited_with(7));
  // Given back once: the second call finds nothing to give.
  EXPECT_EQ(std::string_view(host.output()).substr(screen_end),
            std::string(kLeave) + "host's own stop\r\n");
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

TEST(PagerFailure, AnEndingSignalGivesTheTerminalBackAndStillEndsTheProcess) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    Host host({"--fixture=" + fixture("framed.txt")}, 6, 40);
    // A signal sent before the first screen would find no footer drawn, and the check on the end
    // of the output would fail.
    ASSERT_TRUE(host.wait_screens(1));
    ::kill(host.pty().pid(), signal);
    // The wait status must name the signal, not an exit code, so that a parent such as a shell
    // still sees what ended the process.
    EXPECT_EQ(host.pty().wait_exit(), killed_by(signal));
    EXPECT_TRUE(host.output().ends_with(std::string(kFooter) + std::string(kLeave)));
    EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
  }
}

TEST(PagerFailure, WithStandardOutputNotATerminalNothingIsWrittenAndNoModeChanged) {
  // The process id in the name keeps test processes that run at the same time off each other's
  // file.
  const std::string out_path =
      fmt::format("{}/pager_host_out_{}.txt", ::testing::TempDir(), ::getpid());
  Host host({"--fixture=" + fixture("framed.txt"), "--stdout=" + out_path}, 6, 40);
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  std::ifstream out(out_path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(out)), {}), "");
  ::unlink(out_path.c_str());
  // Just standard output was redirected, so the report on standard error still reaches the pty.
  EXPECT_EQ(host.output(), on_tty("[src/lib:200] &e = Custom {\n    kind: Other,\n"
                                  "    error: \"standard output is not a terminal\",\n}\n"));
  EXPECT_EQ(host.log(), "returned scroll=0\n");
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

TEST(PagerFailure, WithNoControllingTerminalNothingIsWritten) {
  // Standard output is still the pty, but the keys have nowhere to come from.
  Host host({"--fixture=" + fixture("framed.txt"), "--stdin-null", "--new-session"}, 6, 40);
  // For --new-session the host forks, and the first process passes on the exit code of the second,
  // or 124 if a signal ended it. Status 0 therefore speaks for the process that ran the pager.
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_EQ(host.output(),
            on_tty("[src/lib:200] &e = Custom {\n    kind: Other,\n"
                   "    error: \"no controlling terminal to read keys from\",\n}\n"));
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

// The two endings take different routes: std::exit runs exit handlers, while std::abort skips them
// and raises SIGABRT. Each must give the terminal back and keep its own status.
TEST(PagerFailure, ExitAndAbortFromACallbackGiveTheTerminalBack) {
  const struct {
    const char* name;
    const char* arg;
    scrivel::testing::ExitStatus status;
  } cases[] = {
      {"std::exit", "--exit-on-key=x", exited_with(3)},
      {"std::abort", "--abort-on-key=x", killed_by(SIGABRT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host({"--fixture=" + fixture("framed.txt"), c.arg}, 6, 40);
    ASSERT_TRUE(host.wait_screens(1));
    const std::size_t screen_end = host.output().size();
    host.pty().send("x");
    EXPECT_EQ(host.pty().wait_exit(), c.status);
    // Equality, not a prefix match: the leave sequence is written once, and no report follows it.
    EXPECT_EQ(std::string_view(host.output()).substr(screen_end), kLeave);
    EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
  }
}

}  // namespace
