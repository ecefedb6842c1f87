// SPDX-License-Identifier: MIT
// Process start with posix_spawnp, output collection with poll, and waiting with waitpid; the
// signals that would end the viewer are held back meanwhile, so that no child outlives it.
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "descriptor.hpp"
#include "first_line.hpp"
#include "held_signals.hpp"
#include "signal_action.hpp"
#include "system_calls.hpp"

extern char** environ;

namespace tinct_scrivel {
namespace {

using scrivel::Error;
using scrivel::Result;
using scrivel::Status;

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

// Both ends close on exec, so a child keeps only what its file actions give it.
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return scrivel::fail_errno();
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
};

// How long tinct has after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kTerminateGrace{200};

// Signals a child starts with at their default action, whatever the viewer does with them.
constexpr int kChildDefaults[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGTSTP, SIGTTIN,
                                  SIGTTOU, SIGCONT, SIGCHLD, SIGPIPE, SIGWINCH};

// Waits until the signal descriptor is readable or `timeout` (-1: none) passes.
void wait_readable(int fd, int timeout_ms) {
  pollfd watched{fd, POLLIN, 0};
  ::poll(&watched, 1, timeout_ms);
}

// The child's wait status once it has ended and been reaped; nothing while it runs.
Result<std::optional<int>> reaped(pid_t pid) {
  int status = 0;
  const pid_t done = retry_interrupted([&] { return ::waitpid(pid, &status, WNOHANG); });
  if (done < 0) return scrivel::fail_errno();
  if (done != pid) return std::nullopt;
  return status;
}

// Ends the child: SIGTERM, then SIGKILL once the grace has passed; returns when it is reaped.
Status end_child(pid_t pid, HeldSignals& held) {
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
  for (;;) {
    const auto done = reaped(pid);
    if (!done) return scrivel::fail(done.error());
    if (done->has_value()) return {};
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    wait_readable(held.fd(), static_cast<int>(left.count()));
    held.take();
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  if (retry_interrupted([&] { return ::waitpid(pid, &status, 0); }) < 0) {
    return scrivel::fail_errno();
  }
  return {};
}

std::vector<char*> argument_vector(const Command& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { ::posix_spawnattr_init(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
};

// The viewer's environment without the variables `extras` takes away or sets, then those it
// sets, each naming its descriptor.
std::vector<std::string> environment_for(const ChildExtras& extras) {
  const auto owned = [&](std::string_view entry) {
    const auto named = [&](std::string_view name) {
      return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    };
    return std::ranges::any_of(extras.unset, named) ||
           std::ranges::any_of(extras.handed,
                               [&](const HandedDescriptor& h) { return named(h.variable); });
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!owned(*entry)) environment.emplace_back(*entry);
  }
  for (const HandedDescriptor& handed : extras.handed) {
    environment.push_back(handed.variable + "=" + std::to_string(handed.fd));
  }
  return environment;
}

// The child starts clean: no signal blocked, none ignored, whatever the viewer holds back.
// `environment`, when given, is its whole environment; else it has the viewer's.
Result<pid_t> spawn(const Command& command, const posix_spawn_file_actions_t* actions,
                    const std::vector<std::string>* environment = nullptr) {
  SpawnAttributes spawn_attributes;
  sigset_t none, defaults;
  ::sigemptyset(&none);
  ::sigemptyset(&defaults);
  for (const int signal : kChildDefaults) ::sigaddset(&defaults, signal);
  posix_spawnattr_t* attributes = &spawn_attributes.attributes;
  // Like posix_spawnp, these return the error number instead of setting errno.
  for (const int failure :
       {::posix_spawnattr_setsigmask(attributes, &none),
        ::posix_spawnattr_setsigdefault(attributes, &defaults),
        ::posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)}) {
    if (failure != 0) return scrivel::fail(Error::from_errno(failure));
  }
  auto argv = argument_vector(command);
  std::vector<char*> envp;
  if (environment != nullptr) envp = argument_vector(*environment);
  pid_t pid = -1;
  const int failure = ::posix_spawnp(&pid, argv[0], actions, attributes, argv.data(),
                                     environment != nullptr ? envp.data() : environ);
  if (failure != 0) return scrivel::fail(Error::from_errno(failure));
  return pid;
}

// Waits for the child to end and gives its wait status. An ending signal that comes meanwhile
// is handed to `on_ending`, which ends the child itself or passes the signal on.
template <typename OnEnding>
Result<int> wait_for_exit(pid_t pid, HeldSignals& held, OnEnding on_ending) {
  for (;;) {
    const auto done = reaped(pid);
    if (!done) return scrivel::fail(done.error());
    if (done->has_value()) return **done;
    wait_readable(held.fd(), -1);
    for (const int signal : held.take()) {
      if (auto s = on_ending(signal); !s) return scrivel::fail(s.error());
    }
  }
}

Ending ending_of(int wait_status) {
  if (WIFSIGNALED(wait_status)) return {true, WTERMSIG(wait_status)};
  return {false, WEXITSTATUS(wait_status)};
}

// A megabyte of pipe holds what the highlighter writes in several of its writes, so the viewer
// wakes for large reads, not for every 64 KB.
constexpr int kPipeBytes = 1 << 20;

// Each read asks for as much as a full pipe holds.
constexpr std::size_t kReadBytes = kPipeBytes;

// Where the two pipes' bytes go: standard output's all into `output`, standard error's through
// `scratch` into `errors`, which keeps their start.
struct Sinks {
  OutputBuffer& output;
  FirstLine& errors;
  std::span<char> scratch;
};

// One read of at most `most` bytes from a pipe: standard output's when `is_output`, else
// standard error's. The bytes read; 0 at the pipe's end, or when a pipe that does not block is
// empty.
Result<std::size_t> read_once(int fd, bool is_output, Sinks& sinks, std::size_t most) {
  std::span<char> into = sinks.scratch;
  if (is_output) {
    auto room = sinks.output.room(most);
    if (!room) return scrivel::fail(room.error());
    into = *room;
  }
  into = into.first(std::min(into.size(), most));
  const ssize_t n = retry_interrupted([&] { return ::read(fd, into.data(), into.size()); });
  if (n < 0 && errno == EAGAIN) return 0;
  if (n < 0) return scrivel::fail_errno();
  const auto size = static_cast<std::size_t>(n);
  if (is_output) {
    sinks.output.commit(size);
  } else {
    sinks.errors.take(std::string_view(into.data(), size));
  }
  return size;
}

// Once the child has ended, its output is all in the pipes; a process it left behind may still
// hold them open, and write on. So what they hold now is taken, and no more.
Status take_what_is_left(std::span<pollfd> pipes, Sinks& sinks) {
  for (std::size_t i = 0; i < pipes.size(); ++i) {
    if (pipes[i].fd < 0) continue;
    int held = 0;
    const int flags = ::fcntl(pipes[i].fd, F_GETFL);
    if (flags < 0 || ::fcntl(pipes[i].fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::ioctl(pipes[i].fd, FIONREAD, &held) != 0) {
      return scrivel::fail_errno();
    }
    for (auto left = static_cast<std::size_t>(held); left > 0;) {
      const auto read = read_once(pipes[i].fd, i == 0, sinks, left);
      if (!read) return scrivel::fail(read.error());
      if (*read == 0) break;
      left -= *read;
    }
  }
  return {};
}

// Reads both pipes together until their ends, or until the child has ended (`child_ended`, a
// pidfd, is readable; -1 watches nothing), so that a child filling one of them while the viewer
// waits on the other never stalls. Standard output goes straight into its sink. Stops early
// when an ending signal comes; a stop is served by `on_stop` meanwhile.
Status drain(Descriptor& out, Descriptor& err, Sinks& sinks, HeldSignals& held, int child_ended,
             StopServer& on_stop) {
  std::array<pollfd, 4> watched{{{out.get(), POLLIN, 0},
                                 {err.get(), POLLIN, 0},
                                 {held.fd(), POLLIN, 0},
                                 {child_ended, POLLIN, 0}}};
  const std::span<pollfd> pipes(watched.data(), 2);
  std::array<Descriptor*, 2> owners{&out, &err};
  while (watched[0].fd >= 0 || watched[1].fd >= 0) {
    if (retry_interrupted([&] { return ::poll(watched.data(), watched.size(), -1); }) < 0) {
      return scrivel::fail_errno();
    }
    if (watched[2].revents != 0) {
      held.take();
      if (held.ending() != 0) return {};
      if (on_stop && held.take_stop()) {
        if (auto served = on_stop(); !served) return served;
      }
    }
    if (watched[3].revents != 0) return take_what_is_left(pipes, sinks);
    for (std::size_t i = 0; i < owners.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const auto read = read_once(watched[i].fd, i == 0, sinks, kReadBytes);
      if (!read) return scrivel::fail(read.error());
      if (*read == 0) {
        owners[i]->reset();
        watched[i].fd = -1;  // poll skips negative descriptors
      }
    }
  }
  return {};
}

Result<CollectedRun> collect_output(const Command& command, HeldSignals& held, StopServer& on_stop,
                                    const ChildExtras& extras) {
  if (auto ready = held.ready(); !ready) return scrivel::fail(ready.error());
  auto out = make_pipe();
  if (!out) return scrivel::fail(out.error());
  // Where the system allows no pipe this large the default size serves as well.
  (void)::fcntl(out->read_end.get(), F_SETPIPE_SZ, kPipeBytes);
  auto err = make_pipe();
  if (!err) return scrivel::fail(err.error());

  FileActions files;
  // Like posix_spawnp, these return the error number instead of setting errno.
  for (const int failure :
       {::posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        ::posix_spawn_file_actions_adddup2(&files.actions, out->write_end.get(), STDOUT_FILENO),
        ::posix_spawn_file_actions_adddup2(&files.actions, err->write_end.get(), STDERR_FILENO)}) {
    if (failure != 0) return scrivel::fail(Error::from_errno(failure));
  }
  // A descriptor duplicated onto itself keeps its number and loses close-on-exec in the child.
  for (const HandedDescriptor& handed : extras.handed) {
    const int failure = ::posix_spawn_file_actions_adddup2(&files.actions, handed.fd, handed.fd);
    if (failure != 0) return scrivel::fail(Error::from_errno(failure));
  }
  const bool own_environment = !extras.handed.empty() || !extras.unset.empty();
  const std::vector<std::string> environment =
      own_environment ? environment_for(extras) : std::vector<std::string>{};
  const auto pid = spawn(command, &files.actions, own_environment ? &environment : nullptr);
  if (!pid) return scrivel::fail(pid.error());

  // Only the child may hold the write ends, or the reads below would never see their end.
  out->write_end.reset();
  err->write_end.reset();
  // Without a pidfd (a kernel before 5.3) the pipes' ends alone tell that the child is done.
  // glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage, so the call goes direct.
  const Descriptor child_ended(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
  OutputBuffer collected;
  FirstLine errors(kFirstErrorLineBytes);
  std::array<char, 65536> scratch;
  Sinks sinks{collected, errors, scratch};
  if (auto drained = drain(out->read_end, err->read_end, sinks, held, child_ended.get(), on_stop);
      !drained) {
    return scrivel::fail(drained.error());
  }
  const auto end_on_signal = [&](int) { return end_child(*pid, held); };
  int wait_status = 0;
  if (held.ending() != 0) {
    if (auto ended = end_on_signal(held.ending()); !ended) return scrivel::fail(ended.error());
  } else if (auto waited = wait_for_exit(*pid, held, end_on_signal); !waited) {
    return scrivel::fail(waited.error());
  } else {
    wait_status = *waited;
  }
  // Ended by a signal of the viewer's own: no output to show, the signal is raised again.
  if (held.ending() != 0) {
    return scrivel::fail(Error::of_kind(scrivel::ErrorKind::Interrupted, "ended by a signal"));
  }
  return CollectedRun{std::move(collected), std::move(errors).text(), ending_of(wait_status)};
}

// SIGINT and SIGQUIT ignored for the scope, as system(3) does it while its child runs.
struct IgnoredInterrupts {
  ScopedSignalAction interrupt{SIGINT, SIG_IGN};
  ScopedSignalAction quit{SIGQUIT, SIG_IGN};
};

}  // namespace

Result<CollectedRun> run_collecting_output(const Command& command, StopServer on_stop,
                                           const ChildExtras& extras) {
  HeldSignals held({SIGTERM, SIGINT, SIGHUP}, static_cast<bool>(on_stop));
  return collect_output(command, held, on_stop, extras);
}

Status run_inheriting_terminal(const Command& command) {
  // The interrupt keys belong to the child, which gets them from the terminal itself; the
  // signals sent to the viewer alone are passed on, and the viewer ends by them once it has.
  const IgnoredInterrupts ignored;
  HeldSignals held({SIGTERM, SIGHUP});
  if (auto ready = held.ready(); !ready) return ready;
  const auto pid = spawn(command, nullptr);
  if (!pid) return scrivel::fail(pid.error());
  const auto waited = wait_for_exit(*pid, held, [&](int signal) -> Status {
    ::kill(*pid, signal);
    return {};
  });
  if (!waited) return scrivel::fail(waited.error());
  return {};
}

}  // namespace tinct_scrivel
