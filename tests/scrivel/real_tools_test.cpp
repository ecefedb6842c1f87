// SPDX-License-Identifier: MIT
// The pager program behind the real programs that start pagers: man with MANPAGER, git with
// core.pager, each in a pty.
#include <gtest/gtest.h>

#include <string>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;
using scrivel::testing::PtyOptions;
using scrivel::testing::run_captured;

// man formats ls(1) for the pty's width and pipes it, overstruck, to the pager.
TEST(RealTools, ManPagesThroughMANPAGER) {
  PtyOptions options;
  options.rows = 12;
  options.columns = 80;
  options.env = {"MANPAGER=" SCRIVEL_PROGRAM, "PAGER",        "MANWIDTH",
                 "MAN_KEEP_FORMATTING",       "LANG=C.UTF-8", "TERM=xterm-256color",
                 "MAN_DISABLE_SECCOMP=1"};
  PtyProcess man({"man", "ls"}, options);
  const auto painted = [&] {
    auto screen = std::make_unique<VtermScreen>(options.rows, options.columns);
    screen->feed(man.output());
    return screen;
  };
  ASSERT_TRUE(man.read_until([&](std::string_view) { return painted()->row(2) == "NAME"; }, 10s))
      << painted()->text();
  const auto screen = painted();
  EXPECT_TRUE(screen->row(0).starts_with("LS(1)")) << screen->text();
  EXPECT_EQ(screen->row(3), "       ls - list directory contents");
  // Section headings are bold overstrikes; the text under them is not.
  for (int column = 0; column < 4; ++column) EXPECT_TRUE(screen->bold(2, column)) << column;
  EXPECT_FALSE(screen->bold(3, 7));
  EXPECT_EQ(screen->text().find("^H"), std::string::npos) << screen->text();
  // "ls [OPTION]... [FILE]...": the command bold, the arguments underlined.
  const std::string synopsis = screen->row(6);
  ASSERT_TRUE(synopsis.starts_with("       ls [OPTION]... [FILE]...")) << screen->text();
  EXPECT_TRUE(screen->bold(6, 7));
  EXPECT_TRUE(screen->underline(6, 11));
  EXPECT_FALSE(screen->underline(6, 10));

  man.send("q");
  EXPECT_EQ(man.wait_exit(), exited_with(0));
}

// A repository of its own, with two commits, and git's configuration kept away from the user's.
class GitRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = {"HOME=" + dir_.dir().string(),
            "GIT_CONFIG_NOSYSTEM=1",
            "GIT_CONFIG_GLOBAL=/dev/null",
            "GIT_AUTHOR_NAME=Ada",
            "GIT_AUTHOR_EMAIL=ada@example.org",
            "GIT_COMMITTER_NAME=Ada",
            "GIT_COMMITTER_EMAIL=ada@example.org",
            "LESS",
            "PAGER",
            "GIT_PAGER",
            "LANG=C.UTF-8",
            "TERM=xterm-256color"};
    git({"init", "-q", "-b", "main"});
    for (const char* message : {"First commit", "Second commit"}) {
      dir_.write("file.txt", message);
      git({"add", "file.txt"});
      git({"commit", "-q", "-m", message});
    }
  }

  void git(const Args& args) {
    Args argv = {"git", "-C", dir_.dir().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = run_captured(argv, env_);
    ASSERT_EQ(run.status, exited_with(0)) << run.err;
  }

  // git's own command in a pty, with `pager` as core.pager.
  std::unique_ptr<PtyProcess> git_in_pty(const std::string& pager, const Args& args) {
    PtyOptions options;
    options.rows = 12;
    options.columns = 60;
    options.env = env_;
    options.working_directory = dir_.dir().string();
    Args argv = {"git", "-c", "core.pager=" + pager, "-c", "color.ui=always"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<PtyProcess>(argv, options);
  }

  ScratchDir dir_;
  EnvChanges env_;
};

TEST_F(GitRepository, LogThroughCorePager) {
  auto git = git_in_pty(SCRIVEL_PROGRAM, {"log"});
  VtermScreen screen(12, 60);
  ASSERT_TRUE(git->read_until([&](std::string_view out) {
    VtermScreen painted(12, 60);
    painted.feed(out);
    return painted.text().find("Second commit") != std::string::npos && painted.row(11) == ":";
  })) << git->output();
  screen.feed(git->output());
  EXPECT_TRUE(screen.alternate_screen());
  EXPECT_TRUE(screen.row(0).starts_with("commit ")) << screen.text();
  // git's colour passes: the commit line is yellow, the message is not coloured. The line is
  // wider than the screen: it wraps, its colour taken up again on the next row.
  EXPECT_TRUE(screen.foreground(0, 0).has_value());
  EXPECT_EQ(screen.row(1), "n)") << screen.text();
  EXPECT_TRUE(screen.foreground(1, 0).has_value());
  EXPECT_NE(screen.text().find("    Second commit"), std::string::npos);
  EXPECT_EQ(screen.text().find("^["), std::string::npos) << screen.text();
  git->send("q");
  EXPECT_EQ(git->wait_exit(), exited_with(0));
}

TEST_F(GitRepository, AShortLogWithFrxHabitsIsPrintedAndLeft) {
  auto git = git_in_pty(std::string(SCRIVEL_PROGRAM) + " -FRX", {"log", "--oneline"});
  EXPECT_EQ(git->wait_exit(), exited_with(0));
  EXPECT_EQ(git->output().find(kEnterScreen), std::string::npos);
  VtermScreen screen(12, 60);
  screen.feed(git->output());
  EXPECT_NE(screen.row(0).find("Second commit"), std::string::npos) << screen.text();
  EXPECT_NE(screen.row(1).find("First commit"), std::string::npos) << screen.text();
}

// git's own LESS=FRX habit, as scrivel's options: a log longer than the screen is paged on the
// main screen, and its last page stays there once the reader quits.
TEST_F(GitRepository, ALongLogWithFrxHabitsIsPagedAndLeftOnTheScreen) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "row " + std::to_string(i) + "\n";
  dir_.write("file.txt", text);
  git({"commit", "-q", "-a", "-m", "Forty rows"});
  auto git = git_in_pty(std::string(SCRIVEL_PROGRAM) + " -FRX", {"log", "-p"});
  const auto painted = [&] {
    auto screen = std::make_unique<VtermScreen>(12, 60);
    screen->feed(git->output());
    return screen;
  };
  ASSERT_TRUE(git->read_until([&](std::string_view) { return painted()->row(11) == ":"; }))
      << painted()->text();
  EXPECT_FALSE(painted()->alternate_screen());
  git->send(" ");
  ASSERT_TRUE(git->read_until([&](std::string_view) {
    return painted()->text().find("+row 5\n") != std::string::npos;
  })) << painted()->text();
  git->send("q");
  EXPECT_EQ(git->wait_exit(), exited_with(0));
  EXPECT_EQ(git->output().find(kEnterScreen), std::string::npos);
  // The page is left a row higher, the cursor below it.
  const auto left = painted();
  EXPECT_NE(left->text().find("+row 5\n"), std::string::npos) << left->text();
  EXPECT_EQ(left->text().find("Reading"), std::string::npos) << left->text();
}

}  // namespace
}  // namespace scrivel_program::testing
