// SPDX-License-Identifier: MIT
// The installed completions of tinct, tinct-scrivel and scrivel, as a user meets them: Tab in an
// interactive bash and zsh, and what fish's own completer lists.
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

constexpr int kRows = 10, kColumns = 100;
const std::string kPrompt = "READY> ";

// The last row of the screen that holds something.
std::string last_row(std::string_view output) {
  VtermScreen screen(kRows, kColumns);
  screen.feed(output);
  const auto rows = screen.rows();
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (!row->empty()) return *row;
  }
  return {};
}

const std::string kPath = "PATH=" INSTALL_WORK "/prefix/bin:/usr/bin:/bin";

struct Shell {
  std::string name;
  std::vector<std::string> argv;
  std::string setup;  // typed first: loads the completion system as a user's start-up does
};

// bash-completion finds the installed completion by itself, through XDG_DATA_DIRS; zsh through
// its fpath, where a user's start-up adds the prefix's site-functions.
const Shell kBash = {"bash",
                     {"bash", "--norc", "--noprofile", "-i"},
                     ". /usr/share/bash-completion/bash_completion; clear\n"};
const Shell kZsh = {"zsh",
                    {"zsh", "-f", "-i"},
                    "PS1='" + kPrompt +
                        "'; fpath=(" INSTALL_WORK
                        "/prefix/share/zsh/site-functions $fpath); "
                        "autoload -U compinit; compinit -u -D; clear\n"};

// An interactive shell in `directory` with its completion system loaded.
class CompletingShell {
 public:
  CompletingShell(const Shell& shell, const std::string& directory, const std::string& path = kPath)
      : shell_(shell.argv, {kRows,
                            kColumns,
                            {"PS1=" + kPrompt, "INPUTRC=/dev/null", "HOME=" + directory,
                             "TERM=xterm", path, "XDG_DATA_DIRS=" INSTALL_WORK "/prefix/share"},
                            directory}) {
    shell_.send(shell.setup);
    EXPECT_TRUE(shell_.read_until([](std::string_view out) { return last_row(out) == "READY>"; }))
        << shell_.output();
  }

  // Types `line`, then Tab, and returns the command line once it shows `expected`. Where Tab
  // should change nothing, a marker typed after it shows that Tab has been dealt with.
  std::string complete(std::string_view line, const std::string& expected) {
    shell_.send(line);
    shell_.send("\t");
    const bool unchanged = expected == line;
    if (unchanged) shell_.send("@");
    const std::string shown = kPrompt + expected + (unchanged ? "@" : "");
    shell_.read_until([&](std::string_view out) { return last_row(out) == shown; }, 3s);
    std::string row = last_row(shell_.output());
    if (unchanged && row.ends_with('@')) row.pop_back();
    return row;
  }

 private:
  PtyProcess shell_;
};

// A directory with the files that the cases complete.
class CompletionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/tinct-completion-XXXXXX";
    dir_ = ::mkdtemp(dir_template);
    std::filesystem::create_directory(dir_ + "/notes");
    std::ofstream(dir_ + "/notes/todo.txt") << "x\n";
    std::ofstream(dir_ + "/--weird") << "x\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

TEST_F(CompletionFiles, BashAndZshCompleteOptionsValuesAndFiles) {
  struct Case {
    std::string typed;
    std::string line;      // the command line after Tab
    std::string zsh_line;  // where zsh's differs
  };
  const std::vector<Case> cases = {
      {"tinct --wr", "tinct --wrap=", ""},
      {"tinct --wrap=ne", "tinct --wrap=never", ""},
      {"tinct --color=al", "tinct --color=always", ""},
      {"tinct --decorations=ne", "tinct --decorations=never", ""},
      {"tinct --paging=n", "tinct --paging=never", ""},
      {"tinct --force", "tinct --force-colorization", ""},
      {"tinct --list-l", "tinct --list-languages", ""},
      // zsh shows the list separator after an item, and takes it back at a blank.
      {"tinct --style=numbers,gr", "tinct --style=numbers,grid", "tinct --style=numbers,grid,"},
      {"tinct --style=he", "tinct --style=header", "tinct --style=header,"},
      {"tinct --theme=Drac", "tinct --theme=Dracula", ""},
      {"tinct --theme=Breeze\\ D", "tinct --theme=Breeze\\ Dark", ""},
      {"tinct --theme=gruvbox\\ L", "tinct --theme=gruvbox\\ Light", ""},
      {"tinct -l Pyth", "tinct -l Python", ""},
      {"tinct --language=Objective-C+", "tinct --language=Objective-C++", ""},
      {"tinct notes/to", "tinct notes/todo.txt", ""},
      {"tinct -- --w", "tinct -- --weird", ""},
      {"tinct-scrivel notes/to", "tinct-scrivel notes/todo.txt", ""},
      // The viewer reads one FILE only.
      {"tinct-scrivel notes/todo.txt notes/to", "tinct-scrivel notes/todo.txt notes/to", ""},
      {"scrivel --hyp", "scrivel --hyperlinks", ""},
      {"scrivel --chop", "scrivel --chop-long-lines", ""},
      {"scrivel -S --LINE", "scrivel -S --LINE-NUMBERS", ""},
      {"scrivel notes/to", "scrivel notes/todo.txt", ""},
      {"scrivel -N notes/todo.txt notes/to", "scrivel -N notes/todo.txt notes/todo.txt", ""},
      {"scrivel -- --w", "scrivel -- --weird", ""},
  };
  for (const Shell& shell : {kBash, kZsh}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(shell.name + ": " + c.typed);
      const std::string line = shell.name == "zsh" && !c.zsh_line.empty() ? c.zsh_line : c.line;
      CompletingShell completing(shell, dir_);
      EXPECT_EQ(completing.complete(c.typed, line), kPrompt + line);
    }
  }
}

// fish's own completer on `typed`: the candidates, one a line, without their descriptions.
std::vector<std::string> fish_candidates(const std::string& directory, const std::string& typed,
                                         const std::string& path = kPath) {
  // The configuration of a fresh user: nothing in HOME, the system's files only.
  const auto run =
      run_captured({"fish", "-c", "cd $argv[1]; complete --do-complete $argv[2]", directory, typed},
                   {"HOME=" + directory, "XDG_CONFIG_HOME=" + directory + "/.config", path,
                    "XDG_DATA_DIRS=" INSTALL_WORK "/prefix/share"});
  EXPECT_EQ(run.status, exited_with(0)) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> candidates;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    candidates.push_back(line.substr(0, line.find('\t')));
  }
  return candidates;
}

TEST_F(CompletionFiles, FishCompletesOptionsValuesAndFiles) {
  using Candidates = std::vector<std::string>;
  struct Case {
    std::string typed;
    Candidates candidates;
  };
  const std::vector<Case> cases = {
      {"tinct --wr", {"--wrap"}},
      {"tinct --wrap=ne", {"--wrap=never"}},
      {"tinct --color=al", {"--color=always"}},
      {"tinct --decorations=ne", {"--decorations=never"}},
      {"tinct --paging=n", {"--paging=never"}},
      {"tinct --force", {"--force-colorization"}},
      {"tinct --list-", {"--list-languages", "--list-themes"}},
      {"tinct --style=numbers,gr", {"--style=numbers,grid"}},
      {"tinct --theme=Drac", {"--theme=Dracula"}},
      {"tinct --theme=Breeze\\ ", {"--theme=Breeze Dark", "--theme=Breeze Light"}},
      {"tinct -l Pyth", {"Python"}},
      {"tinct --language=Objective-C+", {"--language=Objective-C++"}},
      {"tinct --tabs=", {}},
      {"tinct notes/to", {"notes/todo.txt"}},
      {"tinct -- --w", {"--weird"}},
      {"tinct-scrivel notes/to", {"notes/todo.txt"}},
      {"tinct-scrivel notes/todo.txt notes/to", {}},
      {"scrivel --hyp", {"--hyperlinks"}},
      {"scrivel --LINE", {"--LINE-NUMBERS"}},
      {"scrivel --quit", {"--quit-if-one-screen"}},
      {"scrivel notes/to", {"notes/todo.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(fish_candidates(dir_, c.typed), c.candidates);
  }
}

// A tinct whose help lists one option more: every shell completes it without a change of its
// completion.
TEST_F(CompletionFiles, AnOptionNewInTheHelpCompletesInEveryShell) {
  const std::string bin = dir_ + "/newer";
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/tinct") << "#!/bin/sh\n"
                                   "if [ \"$1\" = --help ]; then\n"
                                   "  " INSTALL_WORK
                                   "/prefix/bin/tinct --help\n"
                                   "  echo '  -j, --jobs=N           threads'\n"
                                   "  exit 0\n"
                                   "fi\n"
                                   "exec " INSTALL_WORK "/prefix/bin/tinct \"$@\"\n";
  std::filesystem::permissions(bin + "/tinct", std::filesystem::perms::owner_all);
  const std::string path = "PATH=" + bin + ":" INSTALL_WORK "/prefix/bin:/usr/bin:/bin";

  for (const Shell& shell : {kBash, kZsh}) {
    SCOPED_TRACE(shell.name);
    CompletingShell completing(shell, dir_, path);
    EXPECT_EQ(completing.complete("tinct --jo", "tinct --jobs="), kPrompt + "tinct --jobs=");
  }
  EXPECT_EQ(fish_candidates(dir_, "tinct --jo", path), std::vector<std::string>{"--jobs"});
}

}  // namespace
}  // namespace scrivel::testing
