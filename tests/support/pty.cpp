// SPDX-License-Identifier: MIT
// Running programs in a pty with forkpty, or with pipes; every wait is bounded.
#include "pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Starts programs under test and turns their endings into ExitStatus values. PtyProcess forks onto
// a new pty, and its waiting methods go through read_some, which appends to output_; wait_exit
// reaps the child and sets reaped_, which the destructor and read_until rely on. With as_job, a
// leader process sits between the test and the program, gives it its own process group and repeats
// its ending. run_captured does the same work over three pipes, without a terminal. Both routes
// build the environment before forking and finish in exec_or_die.
extern char** environ;

namespace scrivel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into `strings`, which must outlive the result and stay unmodified. The closing
// null is the end mark exec needs, so two arguments give three pointers.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The waits here never ask for stopped children, so a status that is not an exit is a death by
// signal.
ExitStatus decode_wait_status(int status) {
  if (WIFEXITED(status)) return exited_with(WEXITSTATUS(status));
  return killed_by(WTERMSIG(status));
}

// Rounds down to whole milliseconds and never goes below zero, so callers can test for exactly 0:
// with 0.9 ms left the deadline already counts as passed.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// Takes its vectors by value because exec wants writable char pointers. When exec fails, the
// message lands on the child's own stderr, so the test finds it in the collected output, and the
// status is 127 as in a shell.
[[noreturn]] void exec_or_die(std::vector<std::string> argv, std::vector<std::string> env) {
  auto args = pointers(argv);
  auto envp = pointers(env);
  ::execvpe(args[0], args.data(), envp.data());
  const std::string message = fmt::format("exec {}: {}\n", argv[0], std::strerror(errno));
  (void)!::write(STDERR_FILENO, message.data(), message.size());
  ::_exit(127);
}

// The job of the session leader below, for its SIGUSR1 handler.
volatile pid_t leaders_job = 0;

// `fg`: the job's group takes the terminal and goes on. Async-signal-safe calls only.
void job_to_foreground(int) {
  ::tcsetpgrp(STDIN_FILENO, leaders_job);
  ::kill(-leaders_job, SIGCONT);
}

// The session leader of `as_job`: the program runs in a process group of its own that holds
// the terminal's foreground (or, `in_background`, does not until SIGUSR1 comes), and its end is
// passed on as this process's own.
[[noreturn]] void run_as_job(std::vector<std::string> argv, std::vector<std::string> env,
                             bool in_background) {
  // The leader is in the background once the job has the terminal, and may give it back only so.
  ::signal(SIGTTOU, SIG_IGN);
  const pid_t job = ::fork();
  if (job < 0) ::_exit(125);
  if (job == 0) {
    ::setpgid(0, 0);
    // The new group is still in the background here, so this call relies on the ignored SIGTTOU
    // inherited from the leader. The default is restored afterwards because an ignored signal
    // would stay ignored across exec.
    if (!in_background) ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    exec_or_die(std::move(argv), std::move(env));
  }
  ::setpgid(job, job);  // either side may come first
  // Must be set before the handler is installed: with 0 the handler's kill would signal the
  // leader's own group instead of the job's.
  leaders_job = job;
  ::signal(SIGUSR1, job_to_foreground);
  int status = 0;
  // A job that merely stops does not end this wait, so the leader stays until the job exits or is
  // killed.
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit code is passed on directly. For a signal, the leader restores the default action and
  // sends it to itself, so a job killed by signal 15 reads as "signal 15" to the test too.
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  ::signal(WTERMSIG(status), SIG_DFL);
  ::kill(::getpid(), WTERMSIG(status));
  ::_exit(124);
}

}  // namespace

// Variables that point git at a repository. The suite may run inside one of git's own commands
// (`git rebase --exec`, a hook), which sets them for the checkout; a git that a test starts must
// work on the test's own repository, never on the checkout.
constexpr std::string_view kGitRepositoryVariables[] = {"GIT_DIR",        "GIT_WORK_TREE",
                                                        "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                                                        "GIT_COMMON_DIR", "GIT_PREFIX"};

// Changes apply in order after the git variables are dropped, so a change can still set GIT_DIR on
// purpose, and the last of two changes to one name wins.
std::vector<std::string> environment_with(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::ranges::find(kGitRepositoryVariables, name) != std::end(kGitRepositoryVariables)) {
      continue;
    }
    env.emplace_back(entry);
  }
  for (const auto& change : changes) {
    const auto eq = change.find('=');
    const std::string name = change.substr(0, eq);
    // Requiring '=' right after the name keeps longer names apart: changing "PATH" leaves
    // "PATHEXT=x" alone.
    std::erase_if(env, [&](const std::string& entry) {
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    });
    if (eq != std::string::npos) env.push_back(change);
  }
  return env;
}

std::string to_string(const ExitStatus& status) {
  return status.exited ? fmt::format("exit {}", status.code)
                       : fmt::format("signal {}", status.code);
}

// The window size is handed to forkpty so that the program never sees another one at startup. Exit
// status 126 means the working directory could not be entered, and 125 that the leader could not
// fork.
PtyProcess::PtyProcess(const std::vector<std::string>& argv, const PtyOptions& options) {
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.columns;
  auto env = environment_with(options.env);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(fmt::format("forkpty: {}", std::strerror(errno)));
  if (pid_ == 0) {
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    if (options.as_job) run_as_job(argv, std::move(env), options.in_background);
    exec_or_die(argv, std::move(env));
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

pid_t PtyProcess::foreground_group() const {
  return ::tcgetpgrp(master_);
}

pid_t PtyProcess::wait_for_job(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (pid_t group = foreground_group();; group = foreground_group()) {
    // Right after the start the group is still 0 or the leader's own id, pid_; any other positive
    // value is the job's group.
    if (group > 0 && group != pid_) return group;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Waits by reading, so output arriving meanwhile is kept and the job cannot block on a full
    // pty.
    settle(10ms, 10ms);
  }
}

char process_state(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The state follows the command name, which ends at the last ')'.
  const auto close = text.rfind(')');
  // For "42 (a b) S 1" the last ')' is at index 7, so the state is at index 9. A process that is
  // gone gives empty text and '?'.
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

PtyProcess::~PtyProcess() {
  if (!reaped_ && pid_ > 0) {
    // The job has a group of its own, so killing the leader alone would leave it running. This
    // needs master_ open, which is why the close comes last.
    if (const pid_t group = foreground_group(); group > 0 && group != pid_) ::kill(-group, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::send(std::string_view bytes) {
  // A write may take only part of the bytes, so the loop goes on with the rest.
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(fmt::format("pty write: {}", std::strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyProcess::bring_to_foreground() {
  ::kill(pid_, SIGUSR1);
}

void PtyProcess::resize(std::uint16_t rows, std::uint16_t columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  ::ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyProcess::read_some(std::chrono::nanoseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  timeout = std::max(timeout, std::chrono::nanoseconds(0));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  // ppoll wants the nanosecond part below one second: 1.5 s becomes 1 and 500000000. Negative
  // timeouts were raised to 0 above because ppoll rejects them.
  const timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>((timeout - seconds).count())};
  const int ready = ::ppoll(&fd, 1, &limit, nullptr);
  if (ready < 0 && errno == EINTR) return true;  // nothing read, but the caller may read on
  if (ready <= 0) return false;
  char chunk[65536];
  const ssize_t n = ::read(master_, chunk, sizeof chunk);
  if (n <= 0) {  // EIO once the child side is closed: do not spin on it
    ::usleep(2000);
    return false;
  }
  output_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

bool PtyProcess::read_until(const std::function<bool(std::string_view)>& done,
                            std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done(output_)) {
    const auto left = remaining(deadline);
    if (left.count() == 0) return false;
    // Silence alone does not end the wait while the child is unreaped. After reaping nothing more
    // is expected, so the last look at the output decides.
    if (!read_some(std::min(left, std::chrono::milliseconds(50))) && reaped_) return done(output_);
  }
  return true;
}

bool PtyProcess::wait_for(std::string_view needle, std::chrono::milliseconds timeout,
                          std::size_t from) {
  return read_until(
      [&](std::string_view out) {
        // The size test comes first because substr throws when `from` lies past the end.
        return out.size() >= from && out.substr(from).find(needle) != std::string_view::npos;
      },
      timeout);
}

void PtyProcess::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (remaining(deadline).count() > 0) {
    // Each arrival restarts the quiet period: with 100 ms and output at 0, 60 and 140 ms, this
    // returns at about 240 ms.
    if (!read_some(std::min(quiet, remaining(deadline)))) return;
  }
}

std::optional<ExitStatus> PtyProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // The child may have written just before ending, so whatever the pty still holds is
      // collected before returning.
      while (read_some(std::chrono::milliseconds(0))) {
      }
      return decode_wait_status(status);
    }
    if (remaining(deadline).count() == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      return std::nullopt;
    }
    // Reading between checks keeps a child with much output from blocking on a full pty and never
    // exiting.
    read_some(std::chrono::milliseconds(10));
  }
}

termios PtyProcess::attributes() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

termios fresh_pty_attributes() {
  int master = -1, slave = -1;
  termios t{};
  // If no pty can be opened, the result stays all zero.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &t);
    ::close(master);
    ::close(slave);
  }
  return t;
}

CapturedRun run_captured(const std::vector<std::string>& argv, const EnvChanges& env_changes,
                         std::string_view input, bool setsid, std::chrono::milliseconds timeout) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from holding spare pipe ends, which would hide end of input from
  // it. The copies made by dup2 lack the flag and survive exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  auto env = environment_with(env_changes);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (setsid) ::setsid();
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    exec_or_die(argv, std::move(env));
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);

  CapturedRun result;
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const auto left = remaining(deadline);
    if (left.count() == 0) {
      // Output read so far is kept, and the status becomes that of the SIGKILL unless the program
      // had already ended.
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN, because a hang-up must reach read to be seen as end of
      // stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can be read on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = decode_wait_status(status);
  return result;
}

}  // namespace scrivel::testing
