// The installed bash completion for tinct, as a user meets it: Tab in an interactive bash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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

// An interactive bash in `directory` with bash-completion, which finds the installed completion
// by itself, as it does for a user, through XDG_DATA_DIRS.
class CompletingShell {
 public:
  explicit CompletingShell(const std::string& directory)
      : shell_({"bash", "--norc", "--noprofile", "-i"},
               {kRows,
                kColumns,
                {"PS1=" + kPrompt, "INPUTRC=/dev/null", "HOME=" + directory, "TERM=xterm",
                 "PATH=" INSTALL_WORK "/prefix/bin:/usr/bin:/bin",
                 "XDG_DATA_DIRS=" INSTALL_WORK "/prefix/share"},
                directory}) {
    shell_.send(". /usr/share/bash-completion/bash_completion; clear\n");
    EXPECT_TRUE(shell_.read_until([](std::string_view out) { return last_row(out) == "READY>"; }))
        << shell_.output();
  }

  // Types `line`, then Tab, and returns the command line once it shows `expected`.
  std::string complete(std::string_view line, const std::string& expected) {
    shell_.send(line);
    shell_.send("\t");
    shell_.read_until([&](std::string_view out) { return last_row(out) == kPrompt + expected; },
                      3s);
    return last_row(shell_.output());
  }

 private:
  PtyProcess shell_;
};

TEST(Completion, CompletesOptionsValuesAndFiles) {
  struct Case {
    std::string typed;
    std::string line;  // the command line after Tab
  };
  const std::vector<Case> cases = {
      {"tinct --wr", "tinct --wrap="},
      {"tinct --wrap=ne", "tinct --wrap=never"},
      {"tinct --color=al", "tinct --color=always"},
      {"tinct --paging=n", "tinct --paging=never"},
      {"tinct --force", "tinct --force-colorization"},
      {"tinct --list-l", "tinct --list-languages"},
      {"tinct --style=numbers,gr", "tinct --style=numbers,grid"},
      {"tinct --style=he", "tinct --style=header"},
      {"tinct --theme=Drac", "tinct --theme=Dracula"},
      {"tinct --theme=Breeze\\ D", "tinct --theme=Breeze\\ Dark"},
      {"tinct --theme=gruvbox\\ L", "tinct --theme=gruvbox\\ Light"},
      {"tinct -l Pyth", "tinct -l Python"},
      {"tinct --language=Objective-C+", "tinct --language=Objective-C++"},
      {"tinct notes/to", "tinct notes/todo.txt"},
      {"tinct -- --w", "tinct -- --weird"},
  };
  char dir_template[] = "/tmp/tinct-completion-XXXXXX";
  const std::string dir = ::mkdtemp(dir_template);
  std::filesystem::create_directory(dir + "/notes");
  std::ofstream(dir + "/notes/todo.txt") << "x\n";
  std::ofstream(dir + "/--weird") << "x\n";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CompletingShell shell(dir);
    EXPECT_EQ(shell.complete(c.typed, c.line), kPrompt + c.line);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace scrivel::testing
