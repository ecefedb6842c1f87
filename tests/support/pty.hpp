// SPDX-License-Identifier: MIT
// Running a program in a pseudo-terminal or with pipes, always with a time limit: for the tests
// and for the benchmarks' pty timing.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::testing {

using namespace std::chrono_literals;

// Environment changes: "NAME=VALUE" sets, "NAME" alone unsets.
using EnvChanges = std::vector<std::string>;

// The environment of this process with `changes` applied.
std::vector<std::string> environment_with(const EnvChanges& changes);

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // the exit status, or the signal number
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
inline ExitStatus exited_with(int code) {
  return {true, code};
}
inline ExitStatus killed_by(int signal) {
  return {false, signal};
}
std::string to_string(const ExitStatus& status);

struct PtyOptions {
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
  EnvChanges env;
  std::string working_directory;  // empty: this process's
  // Runs the program as a job of its own in the foreground, under a session leader that waits
  // for it as a job-control shell would; only then do stop signals really stop it.
  bool as_job = false;
  // With `as_job`: the job starts in the background, as `program &` in a shell, until
  // `bring_to_foreground`.
  bool in_background = false;
};

// A child process whose standard input, output and error are the slave side of a new pty,
// which is also its controlling terminal. Everything it writes is collected in `output()`.
class PtyProcess {
 public:
  PtyProcess(const std::vector<std::string>& argv, const PtyOptions& options = {});
  ~PtyProcess();  // kills the child if it is still running
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  void send(std::string_view bytes);
  // With `in_background`: the session leader gives the job the terminal and continues it, as a
  // shell's `fg` does.
  void bring_to_foreground();
  // Changes the window size; the kernel sends SIGWINCH to the child.
  void resize(std::uint16_t rows, std::uint16_t columns);

  // Reads until `done(output())` holds or `timeout` passes; returns whether it held.
  bool read_until(const std::function<bool(std::string_view)>& done,
                  std::chrono::milliseconds timeout = 5s);
  // Reads until `needle` appears in the output after byte `from`.
  bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = 5s,
                std::size_t from = 0);
  // Reads for `quiet` with nothing new arriving (or until `timeout`).
  void settle(std::chrono::milliseconds quiet = 100ms, std::chrono::milliseconds timeout = 3s);
  // One read of what arrives within `timeout`, added to `output()`; false on silence or once the
  // child side has closed.
  bool read_some(std::chrono::nanoseconds timeout);
  // Forgets what `output()` holds, for a reader that has looked at it already.
  void discard_output() { output_.clear(); }

  // Waits for the child to end, reading its output meanwhile; kills it after `timeout` and
  // returns nothing then.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = 5s);

  const std::string& output() const { return output_; }
  // The terminal attributes as the child left them.
  termios attributes() const;
  // The child; with `as_job`, the session leader that waits for the program.
  pid_t pid() const { return pid_; }
  // The pty's foreground process group: with `as_job` the program's own, its id the program's.
  pid_t foreground_group() const;
  // With `as_job`, the program's group once it has the terminal (0 until the session leader
  // hands it over, the leader's own id until the job takes it); -1 when that takes too long.
  pid_t wait_for_job(std::chrono::milliseconds timeout = 2s);
  int master() const { return master_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// The state letter of /proc/PID/stat ('T' stopped, 'S' sleeping ...), '?' when unreadable.
char process_state(pid_t pid);

// The attributes of a new pty that nobody has touched: what a program must leave behind.
termios fresh_pty_attributes();

struct CapturedRun {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs a program with standard input from `input`, collecting both output streams. `setsid`
// gives it no controlling terminal at all.
CapturedRun run_captured(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         std::string_view input = {}, bool setsid = true,
                         std::chrono::milliseconds timeout = 10s);

}  // namespace scrivel::testing
