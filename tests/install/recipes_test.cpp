// SPDX-License-Identifier: MIT
// The README's and man tinct's recipes, run as a user runs them: tinct as less's input
// preprocessor, as git's pager for diffs, and called with a line range from vim. Each must
// bring tinct's colour to the screen and leave the rest as the tool shows it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel::testing {
namespace {

constexpr std::uint16_t kRows = 12, kColumns = 60;

// The recipes as the documents print them.
const std::string kLessOpen = "LESSOPEN='| tinct --color=always --style=plain --wrap=never %s'";
const std::string kGitPager =
    "git config --global pager.diff "
    "'tinct -l diff --color=always --style=plain --wrap=never | less -R'";
const std::string kGitColour = "git config --global color.diff false";
const std::string kVimCommand =
    "command! -range Tinct execute '!tinct --line-range=<line1>:<line2> ' .. shellescape(@%)";

// tinct's colours come from the 256-colour palette (no COLORTERM here); less, git and vim
// write none of those themselves.
constexpr std::string_view kTinctColour = "38;5;";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> painted(std::string_view output) {
  VtermScreen screen(kRows, kColumns);
  screen.feed(output);
  return screen.rows();
}

bool shows(std::string_view output, const std::vector<std::string>& rows) {
  const auto screen = painted(output);
  std::size_t next = 0;
  for (const auto& row : screen) {
    if (next < rows.size() && row == rows[next]) ++next;
  }
  return next == rows.size();
}

std::string screen_text(std::string_view output) {
  std::string text;
  for (const auto& row : painted(output)) text += row + "\n";
  return text;
}

// A fresh HOME with a small C file and a git repository holding a change to it.
class Recipes : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/tinct-recipes-XXXXXX";
    home_ = ::mkdtemp(dir_template);
    std::ofstream(home_ + "/hello.c") << "#include <stdio.h>\n"
                                         "\n"
                                         "int main(void) {\n"
                                         "  puts(\"hello\");\n"
                                         "  return 0;\n"
                                         "}\n";
    // The recipes' git settings go into this HOME's configuration, as they would for a user.
    run_shell(
        "git init -q repo && cd repo && git config user.email a@b.c && "
        "git config user.name A && printf 'one\\ntwo\\n' > notes.txt && git add . && "
        "git commit -qm start && printf 'one\\n2\\n' > notes.txt && " +
        kGitPager + " && " + kGitColour);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  EnvChanges env() const {
    return {"HOME=" + home_,
            "PATH=" INSTALL_WORK "/prefix/bin:/usr/bin:/bin",
            "TERM=xterm-256color",
            "LESSHISTFILE=-",
            "LESS",
            "LESSOPEN",
            "COLORTERM",
            "NO_COLOR",
            "TINCT_THEME",
            "GIT_CONFIG_NOSYSTEM=1",
            "GIT_PAGER",
            "PAGER"};
  }

  void run_shell(const std::string& command) {
    const auto run = run_captured({"sh", "-c", "cd \"$HOME\" && " + command}, env());
    ASSERT_EQ(run.status, exited_with(0)) << command << "\n" << run.err;
  }

  // Runs `command` through sh in a pty in HOME.
  PtyProcess start(const std::string& command) const {
    PtyOptions options;
    options.rows = kRows;
    options.columns = kColumns;
    options.env = env();
    options.working_directory = home_;
    return PtyProcess({"sh", "-c", command}, options);
  }

  std::string home_;
};

TEST_F(Recipes, LessShowsAFileThroughTinct) {
  PtyProcess less = start(kLessOpen + " less -R hello.c");
  const std::vector<std::string> lines = {
      "#include <stdio.h>", "", "int main(void) {", "  puts(\"hello\");", "  return 0;", "}"};
  less.read_until([&](std::string_view out) { return shows(out, lines); });
  EXPECT_TRUE(shows(less.output(), lines)) << screen_text(less.output());
  EXPECT_NE(less.output().find(kTinctColour), std::string::npos);
  less.send("q");
  EXPECT_EQ(less.wait_exit(), exited_with(0));
}

TEST_F(Recipes, GitPagesItsDiffThroughTinct) {
  PtyProcess git = start("cd repo && git diff");
  const std::vector<std::string> lines = {"diff --git a/notes.txt b/notes.txt", "@@ -1,2 +1,2 @@",
                                          " one", "-two", "+2"};
  git.read_until([&](std::string_view out) { return shows(out, lines); });
  EXPECT_TRUE(shows(git.output(), lines)) << screen_text(git.output());
  EXPECT_NE(git.output().find(kTinctColour), std::string::npos);
  // git's own colour would reach tinct as text and show as "^[".
  EXPECT_EQ(screen_text(git.output()).find("^["), std::string::npos) << screen_text(git.output());
  // git gives less LESS=FRX: a diff that fits the screen ends at once.
  EXPECT_EQ(git.wait_exit(), exited_with(0));
}

TEST_F(Recipes, VimShowsTheLinesOfARangeThroughTinct) {
  PtyProcess vim = start("vim -u NONE -i NONE -N -n -c \"" + kVimCommand + "\" hello.c");
  vim.read_until([](std::string_view out) { return shows(out, {"#include <stdio.h>"}); });
  vim.send(":3,4Tinct\r");
  const std::vector<std::string> lines = {"   3 │ int main(void) {", "   4 │   puts(\"hello\");"};
  const auto done = [&](std::string_view out) {
    return shows(out, lines) && screen_text(out).find("Press ENTER") != std::string::npos;
  };
  vim.read_until(done);
  const std::string screen = screen_text(vim.output());
  EXPECT_TRUE(done(vim.output())) << screen;
  EXPECT_NE(screen.find("File: hello.c"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("return 0;"), std::string::npos) << screen;
  EXPECT_NE(vim.output().find(kTinctColour), std::string::npos);
  vim.send("\r:q\r");
  EXPECT_EQ(vim.wait_exit(), exited_with(0));
}

TEST(RecipesInTheDocuments, AreTheOnesTested) {
  const std::string readme = read_file(SOURCE_DIR "/README.md");
  const std::string man = read_file(SOURCE_DIR "/doc/tinct.1.scd");
  for (const std::string& recipe : {kLessOpen, kGitPager, kGitColour, kVimCommand}) {
    SCOPED_TRACE(recipe);
    EXPECT_NE(readme.find(recipe), std::string::npos);
    EXPECT_NE(man.find(recipe), std::string::npos);
  }
}

}  // namespace
}  // namespace scrivel::testing
