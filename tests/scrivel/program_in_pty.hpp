// SPDX-License-Identifier: MIT
// The pager program in a pty for the tests: where it runs, what its screen shows, the files it
// reads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel_program::testing {

using namespace std::chrono_literals;
using scrivel::testing::EnvChanges;
using scrivel::testing::PtyProcess;
using scrivel::testing::VtermScreen;
using Args = std::vector<std::string>;

// The bytes that give the terminal back: cursor shown, main screen, autowrap on.
inline constexpr std::string_view kLeaveScreen = "\x1b[?25h\x1b[?1049l\x1b[?7h";
inline constexpr std::string_view kEnterScreen = "\x1b[?1049h";

// A directory of its own for a test's files, removed at its end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes `bytes` to the file `name` in the directory; its path.
  std::string write(const std::string& name, std::string_view bytes) const;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// `count` numbered lines: "line 1" to "line COUNT", each with its line feed.
std::string numbered_lines(int count);

struct Launch {
  Args args;
  EnvChanges env = {};
  std::uint16_t rows = 10;
  std::uint16_t columns = 40;
  // Standard input from this file, through a pipe (`cat FILE |`) when `through_pipe`;
  // otherwise standard input is the pty.
  std::string input = {};
  bool through_pipe = true;
  // Standard input from this shell command through a pipe, in place of `input`.
  std::string producer = {};
  std::string working_directory = {};
};

// The program started in a pty as `launch` says; everything it writes is painted on a screen of
// the pty's size.
class Program {
 public:
  explicit Program(const Launch& launch);

  // Reads until the screen satisfies `done`, at most `timeout`; whether it did.
  bool wait_screen(const std::function<bool(const VtermScreen&)>& done,
                   std::chrono::milliseconds timeout = 5s);
  // Reads until the screen's rows are `rows` (trailing blanks left out).
  bool wait_rows(const std::vector<std::string>& rows, std::chrono::milliseconds timeout = 5s);
  // Reads until row `row` reads `text`.
  bool wait_row(int row, const std::string& text, std::chrono::milliseconds timeout = 5s);
  // The screen that all output so far paints.
  std::unique_ptr<VtermScreen> screen() const;

  void send(std::string_view keys) { pty_->send(keys); }
  // The pty and the screen take the new size, and what was painted before is forgotten: the
  // screens to come are painted on a blank one.
  void resize(std::uint16_t rows, std::uint16_t columns);
  PtyProcess& pty() { return *pty_; }
  const std::string& output() const { return pty_->output(); }

 private:
  Launch launch_;
  std::unique_ptr<PtyProcess> pty_;
};

}  // namespace scrivel_program::testing
