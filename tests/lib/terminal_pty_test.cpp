// SPDX-License-Identifier: MIT
// The pager on terminals out of the ordinary, seen from the terminal's side: one that takes its
// bytes slowly, one that reports no size, and job control (a start in the background, a stop and
// a continue).
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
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
using scrivel::testing::kEnter;
using scrivel::testing::kFooter;
using scrivel::testing::kLeave;
using scrivel::testing::process_state;
using scrivel::testing::PtyOptions;
using scrivel::testing::PtyProcess;
using scrivel::testing::same_modes;
using scrivel::testing::VtermScreen;

// The host starts on 200 rows of 40 columns, so the first screen runs from L0 to L199. Sixty steps
// down make L60 the top row and L259 the bottom one, and L259 appears only in the last of those
// screens. Waiting for it therefore proves that no write was given up halfway.
TEST(PagerInPty, ANonBlockingTerminalThatFillsUpIsWaitedFor) {
  // 60 screens of about 2 KB each while nobody reads: far more than the pty holds, so writes to
  // the non-blocking descriptor fail with EAGAIN until the reader catches up.
  Host host({"--lines=1000", "--nonblocking"}, 200, 40);
  ASSERT_TRUE(host.wait_for_text("L199"));
  host.pty().send(std::string(60, 'j'));
  // Nothing is read during this pause, so the host's writes run into the full pty before wait_for
  // starts to drain it.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(host.pty().wait_for("L259", 5s)) << host.output().size();
  host.pty().send("q");
  EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  EXPECT_TRUE(host.output().ends_with(kLeave));
  EXPECT_EQ(host.output().find("&e = "), std::string::npos);
  VtermScreen screen(200, 40);
  // The leaving sequence is cut off so that the screen model still holds the pager's last page
  // when its top row is read.
  screen.feed(host.output().substr(0, host.output().size() - kLeave.size()));
  EXPECT_EQ(screen.row(0), "L60");
  EXPECT_TRUE(same_modes(host.pty().attributes(), fresh_pty_attributes()));
}

// Each case gives the variables and the size that must come out of them. A bare name stands for a
// variable that is not set, and a zero or a number with trailing letters counts as unusable. The
// row number in the footer's cursor move shows the height chosen: with LINES=30 it is
// "\x1b[30;1H".
TEST(PagerInPty, AnUnsizedTerminalFallsBackToLinesAndColumnsOrTwentyFourByEighty) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    int rows;
    int columns;
  } cases[] = {
      {"no variables", {"LINES", "COLUMNS"}, 24, 80},
      {"LINES and COLUMNS", {"LINES=30", "COLUMNS=100"}, 30, 100},
      {"unusable values", {"LINES=0", "COLUMNS=12x"}, 24, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero rows and zero columns are how a terminal says that it does not know its size.
    PtyOptions options{0, 0, c.env, {}};
    PtyProcess host({SCRIVEL_PAGER_HOST, "--fixture=" + fixture("framed.txt")}, options);
    // The footer goes on the last row.
    ASSERT_TRUE(host.wait_for(fmt::format("\x1b[{};1Hthe footer", c.rows))) << host.output();
    host.send("q");
    EXPECT_EQ(host.wait_exit(), exited_with(0));
  }
}

// Polls the state letter of `pid`, where 'T' is a stopped process. It gives up after 500 short
// waits, so a state that never comes fails the caller's assertion instead of hanging the test.
bool wait_state(PtyProcess& host, pid_t pid, char wanted) {
  for (int i = 0; i < 500; ++i) {
    if (process_state(pid) == wanted) return true;
    host.settle(10ms, 10ms);
  }
  return false;
}

// The job a session leader of `as_job` started, once it has.
pid_t job_of(const PtyProcess& host) {
  // The kernel lists the leader's children in this file, which stays empty until the job has been
  // forked, hence the retries over about two seconds.
  for (int i = 0; i < 200; ++i) {
    std::ifstream children(fmt::format("/proc/{}/task/{}/children", host.pid(), host.pid()));
    pid_t job = 0;
    if (children >> job && job > 0) return job;
    std::this_thread::sleep_for(10ms);
  }
  // Callers must check for 0 before they signal the job: kill with pid 0 would reach the test's
  // own process group.
  return 0;
}

TEST(PagerInPty, StartedInTheBackgroundItWritesNothingUntilItIsInTheForeground) {
  PtyOptions options{6, 40, {}, {}};
  options.as_job = true;
  options.in_background = true;
  PtyProcess host({SCRIVEL_PAGER_HOST, "--fixture=" + fixture("framed.txt")}, options);
  const pid_t job = job_of(host);
  ASSERT_GT(job, 0);
  ASSERT_TRUE(wait_state(host, job, 'T'));
  // Leaves time for stray output to arrive, without which the check for empty output would prove
  // little.
  host.settle(100ms, 500ms);
  EXPECT_EQ(host.output(), "");
  EXPECT_TRUE(same_modes(host.attributes(), fresh_pty_attributes()));

  host.bring_to_foreground();
  ASSERT_TRUE(host.wait_for(kFooter)) << host.output();
  EXPECT_TRUE(host.output().starts_with(kEnter));
  host.send("q");
  EXPECT_EQ(host.wait_exit(), exited_with(0));
  EXPECT_TRUE(host.output().ends_with(kLeave));
  EXPECT_TRUE(same_modes(host.attributes(), fresh_pty_attributes()));
}

// SIGCONT is the last signal of every pair, so a pager that stopped itself after it had come would
// stay stopped with nothing to wake it. Fifty pairs in a row give that order many chances to
// happen.
TEST(PagerInPty, AContinueThatComesRightAfterAStopCancelsIt) {
  PtyOptions options{6, 40, {}, {}};
  options.as_job = true;
  PtyProcess host({SCRIVEL_PAGER_HOST, "--fixture=" + fixture("framed.txt")}, options);
  ASSERT_TRUE(host.wait_for(kFooter));
  const pid_t job = job_of(host);
  ASSERT_GT(job, 0);
  for (int i = 0; i < 50; ++i) {
    ::kill(job, SIGTSTP);
    ::kill(job, SIGCONT);
  }
  host.settle(100ms, 2s);
  EXPECT_NE(process_state(job), 'T');
  host.send("q");
  EXPECT_EQ(host.wait_exit(), exited_with(0));
  EXPECT_TRUE(host.output().ends_with(kLeave));
  EXPECT_TRUE(same_modes(host.attributes(), fresh_pty_attributes()));
}

// A job stopped by SIGTSTP, as a shell's Control+Z or kill -TSTP makes it.
TEST(PagerInPty, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
  PtyOptions options{6, 40, {}, {}};
  options.as_job = true;
  // The process id in the name keeps test processes that run at the same time from sharing a log.
  const std::string log_path =
      fmt::format("{}/pager_host_job_{}.log", ::testing::TempDir(), ::getpid());
  ::unlink(log_path.c_str());
  PtyProcess host({SCRIVEL_PAGER_HOST, "--log=" + log_path, "--fixture=" + fixture("framed.txt")},
                  options);
  ASSERT_TRUE(host.wait_for(kFooter));
  const pid_t job = host.wait_for_job();
  ASSERT_GT(job, 0);
  ASSERT_NE(job, host.pid());

  // Output from here on belongs to the stop alone, so it can be compared with the leaving sequence
  // exactly.
  std::size_t seen = host.output().size();
  ::kill(job, SIGTSTP);
  // The job must really be stopped before the resize and the continue below, or they would meet a
  // running pager.
  ASSERT_TRUE(wait_state(host, job, 'T'));
  host.settle(50ms, 500ms);
  EXPECT_EQ(host.output().substr(seen), kLeave);
  EXPECT_TRUE(same_modes(host.attributes(), fresh_pty_attributes()));

  seen = host.output().size();
  host.resize(8, 50);  // while stopped
  ::kill(job, SIGCONT);
  // The search starts at `seen`, as the footer of the first screen is already in the output and
  // would match at once.
  ASSERT_TRUE(host.wait_for(kFooter, 5s, seen));
  EXPECT_TRUE(std::string_view(host.output()).substr(seen).starts_with(kEnter));
  termios raw = fresh_pty_attributes();
  ::cfmakeraw(&raw);
  EXPECT_TRUE(same_modes(host.attributes(), raw));
  VtermScreen screen(8, 50);
  screen.feed(std::string_view(host.output()).substr(seen));
  EXPECT_EQ(screen.row(0), "Title one");
  EXPECT_EQ(screen.row(7), "the footer");

  host.send("q");
  EXPECT_EQ(host.wait_exit(), exited_with(0));
  EXPECT_TRUE(host.output().ends_with(kLeave));
  EXPECT_TRUE(same_modes(host.attributes(), fresh_pty_attributes()));
  std::ifstream log(log_path);
  const std::string logged((std::istreambuf_iterator<char>(log)), {});
  // The continue and the resize together cost one refresh, already at the new width of 50; a
  // second one would add a line here.
  EXPECT_EQ(logged, "init\nrefresh 1 width=40\nrefresh 2 width=50\nreturned scroll=0\n");
  ::unlink(log_path.c_str());
}

}  // namespace
