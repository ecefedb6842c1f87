// SPDX-License-Identifier: MIT
// Starting the pager program in a pty and reading its screen back.
#include "program_in_pty.hpp"

#include <stdlib.h>

#include <fstream>

namespace scrivel_program::testing {

// mkdtemp writes the unique name over the X's, so the template must be a writable array and not a
// pointer to a literal.
ScratchDir::ScratchDir() {
  char name[] = "/tmp/scrivel-program-XXXXXX";
  dir_ = ::mkdtemp(name);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code reports a failure there instead of throwing, which a
  // destructor must not let out.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string ScratchDir::write(const std::string& name, std::string_view bytes) const {
  const std::string file = path(name);
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before its path is returned.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

Program::Program(const Launch& run) : launch_(run) {
  scrivel::testing::PtyOptions options;
  options.rows = run.rows;
  options.columns = run.columns;
  options.env = run.env;
  options.env.push_back("TERM=xterm-256color");
  options.working_directory = run.working_directory;
  Args argv;
  if (!run.producer.empty()) {
    // Here $1 is the shell command to run. The shift drops it, so "$@" holds just the pager's own
    // arguments. Only standard input becomes the pipe; the output stays on the pty.
    const std::string script = "p=$0; c=$1; shift; /bin/sh -c \"$c\" | \"$p\" \"$@\"";
    argv = {"/bin/sh", "-c", script, SCRIVEL_PROGRAM, run.producer};
  } else if (run.input.empty()) {
    argv.push_back(SCRIVEL_PROGRAM);
  } else {
    // The shell passes its own arguments on: $0 is the program, $1 the input.
    const std::string script = run.through_pipe ? "p=$0; f=$1; shift; cat \"$f\" | \"$p\" \"$@\""
                                                : "p=$0; f=$1; shift; exec \"$p\" \"$@\" < \"$f\"";
    argv = {"/bin/sh", "-c", script, SCRIVEL_PROGRAM, run.input};
  }
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  pty_ = std::make_unique<PtyProcess>(argv, options);
}

void Program::resize(std::uint16_t rows, std::uint16_t columns) {
  launch_.rows = rows;
  launch_.columns = columns;
  // Old output goes before the pty changes size, so that the repaint which the change brings about
  // is not thrown away with it.
  pty_->discard_output();
  pty_->resize(rows, columns);
}

std::unique_ptr<VtermScreen> Program::screen() const {
  auto painted = std::make_unique<VtermScreen>(launch_.rows, launch_.columns);
  painted->feed(pty_->output());
  return painted;
}

bool Program::wait_screen(const std::function<bool(const VtermScreen&)>& done,
                          std::chrono::milliseconds timeout) {
  return pty_->read_until(
      [&](std::string_view output) {
        // Every check paints on a new screen, so nothing carries over from the check before.
        VtermScreen painted(launch_.rows, launch_.columns);
        painted.feed(output);
        return done(painted);
      },
      timeout);
}

bool Program::wait_rows(const std::vector<std::string>& rows, std::chrono::milliseconds timeout) {
  return wait_screen(
      [&](const VtermScreen& screen) {
        auto shown = screen.rows();
        // Cuts the screen to as many rows as were asked for, so `rows` may describe just the top.
        shown.resize(rows.size());
        return shown == rows;
      },
      timeout);
}

bool Program::wait_row(int row, const std::string& text, std::chrono::milliseconds timeout) {
  return wait_screen([&](const VtermScreen& screen) { return screen.row(row) == text; }, timeout);
}

}  // namespace scrivel_program::testing
