// SPDX-License-Identifier: MIT
// tinct-scrivel with the real tinct, in tmux as a user meets it: the frame and numbered lines,
// the `n` and `w` toggles, a resize, and a clean shell after `q`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

using namespace std::chrono_literals;

// One tmux server of its own, on its own socket, killed at the end.
class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  CapturedRun run(const Args& args, const EnvChanges& env = {}) const {
    Args argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return scrivel::testing::run_captured(argv, env, {}, true, 5s);
  }

  std::vector<std::string> screen() const { return rows_of(run({"capture-pane", "-p"}).out); }
  std::string value(const std::string& format) const {
    auto out = run({"display-message", "-p", format}).out;
    if (out.ends_with('\n')) out.pop_back();
    return out;
  }

  // Polls the screen until `done` holds, for at most `timeout`.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds timeout = 5s) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(screen())) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::string socket_;
};

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

bool row_is(const std::vector<std::string>& rows, std::size_t index, std::string_view text) {
  return index < rows.size() && rows[index] == text;
}

TEST(Viewer, ShowsTinctOutputAndFollowsTogglesAndResizes) {
  Scratch scratch;
  std::string text = "first line\n" + std::string(70, 'w') + "\n";
  for (int i = 3; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string file = scratch.write("notes.txt", text);
  const std::string bin = std::filesystem::path(tinct_binary()).parent_path().string();

  Tmux tmux(scratch.path("tmux.socket"));
  const auto started =
      tmux.run({"new-session", "-d", "-x", "60", "-y", "12", "env", "PS1=$ ", "sh"},
               {"PATH=" + bin + ":/usr/bin:/bin", "COLORTERM", "TINCT_THEME", "NO_COLOR", "COLUMNS",
                "ENV", "TINCT_CACHE=off"});
  ASSERT_EQ(started.status, scrivel::testing::exited_with(0)) << started.err;
  ASSERT_TRUE(tmux.wait_until([](const auto& rows) { return row_is(rows, 0, "$"); }))
      << joined(tmux.screen());
  tmux.run({"send-keys", "-l", "tinct-scrivel " + file});
  tmux.run({"send-keys", "Enter"});

  const std::string rule60 = [] {
    std::string rule;
    for (int i = 0; i < 60; ++i) rule += i == 5 ? "┬" : "─";
    return rule;
  }();
  ASSERT_TRUE(tmux.wait_until([&](const auto& rows) {
    return row_is(rows, 0, rule60) && row_is(rows, 3, "   1 │ first line");
  })) << joined(tmux.screen());
  auto rows = tmux.screen();
  EXPECT_EQ(rows[1], "     │ File: " + file);
  EXPECT_EQ(rows[4], "   2 │ " + std::string(53, 'w'));
  EXPECT_EQ(rows[5], "     │ " + std::string(17, 'w'));
  EXPECT_EQ(rows[6], "   3 │ line 3");
  EXPECT_TRUE(rows[11].starts_with("─────┴")) << rows[11];

  // n: no numbers, so no gutter and no junctions in the rules.
  tmux.run({"send-keys", "n"});
  ASSERT_TRUE(tmux.wait_until([](const auto& rows) { return row_is(rows, 3, "first line"); }))
      << joined(tmux.screen());
  rows = tmux.screen();
  EXPECT_EQ(rows[1], "File: " + file);
  EXPECT_EQ(rows[4], std::string(60, 'w'));
  EXPECT_EQ(rows[5], std::string(10, 'w'));
  EXPECT_EQ(rows[6], "line 3");

  // n again, then w: numbers back, the long line no longer wrapped.
  tmux.run({"send-keys", "n"});
  ASSERT_TRUE(
      tmux.wait_until([](const auto& rows) { return row_is(rows, 3, "   1 │ first line"); }));
  // The pager writes a line wider than the terminal whole, so the terminal's own wrap of the
  // long line is written over by the next one.
  tmux.run({"send-keys", "w"});
  ASSERT_TRUE(tmux.wait_until([](const auto& rows) {
    return rows.size() > 5 && rows[5].starts_with("   3 │ line 3");
  })) << joined(tmux.screen());

  // w again and a narrower window: the page is laid out again for 40 columns.
  tmux.run({"send-keys", "w"});
  ASSERT_TRUE(tmux.wait_until([](const auto& rows) { return row_is(rows, 6, "   3 │ line 3"); }));
  tmux.run({"resize-window", "-x", "40", "-y", "12"});
  ASSERT_TRUE(tmux.wait_until([](const auto& rows) {
    return row_is(rows, 4, "   2 │ " + std::string(33, 'w')) &&
           row_is(rows, 5, "     │ " + std::string(33, 'w'));
  })) << joined(tmux.screen());
  rows = tmux.screen();
  EXPECT_EQ(display_width(rows[0]), 40u);
  EXPECT_EQ(display_width(rows[11]), 40u);

  // q: the shell is back as it was, off the alternate screen, with its cursor.
  tmux.run({"send-keys", "q"});
  const auto shell_back = [&] {
    // From the start of the history, with the rows that the narrower window wrapped joined.
    std::string text;
    for (auto row : rows_of(tmux.run({"capture-pane", "-p", "-J", "-S", "-"}).out)) {
      while (row.ends_with(' ')) row.pop_back();
      text += row + "\n";
    }
    while (text.ends_with("\n\n")) text.pop_back();
    return text;
  };
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!shell_back().ends_with("\n$\n") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(shell_back(), "$ tinct-scrivel " + file + "\n$\n");
  EXPECT_EQ(tmux.value("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.value("#{cursor_flag}"), "1");
}

// A tinct whose engine module is missing fails before it prints a line: the viewer's bottom row
// says why, and the page is otherwise empty.
TEST(Viewer, WhenTinctFailsTheBottomRowSaysWhy) {
  Scratch scratch;
  const std::string file = scratch.write("notes.txt", "first line\n");
  const std::string bin = scratch.path("bin");
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(tinct_binary(), bin + "/tinct");
  const std::string viewer =
      (std::filesystem::path(tinct_binary()).parent_path() / "tinct-scrivel").string();

  Tmux tmux(scratch.path("tmux.socket"));
  const auto started = tmux.run({"new-session", "-d", "-x", "80", "-y", "8", viewer, file},
                                {"PATH=" + bin + ":/usr/bin:/bin", "COLORTERM", "TINCT_THEME",
                                 "NO_COLOR", "COLUMNS", "TINCT_CACHE=off"});
  ASSERT_EQ(started.status, scrivel::testing::exited_with(0)) << started.err;
  constexpr std::string_view kWhy = "tinct: cannot load the highlighting engine: ";
  ASSERT_TRUE(tmux.wait_until([&](const auto& rows) {
    return rows.size() == 8 && rows[7].starts_with(kWhy);
  })) << joined(tmux.screen());
  const auto rows = tmux.screen();
  for (std::size_t row = 0; row < 7; ++row) EXPECT_EQ(rows[row], "") << joined(rows);
  tmux.run({"send-keys", "q"});
  EXPECT_TRUE(tmux.wait_until([&](const auto&) {
    return tmux.run({"has-session"}).status != scrivel::testing::exited_with(0);
  })) << joined(tmux.screen());
}

}  // namespace
}  // namespace tinct::testing
