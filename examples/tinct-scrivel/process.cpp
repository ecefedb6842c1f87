// Process start with posix_spawnp, output collection with poll, and waiting with waitpid.
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

extern char** environ;

namespace tinct_scrivel {
namespace {

using scrivel::Error;
using scrivel::Result;
using scrivel::Status;

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value = -1) : fd(value) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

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

std::vector<char*> argument_vector(const Command& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Result<pid_t> spawn(const Command& command, const posix_spawn_file_actions_t* actions) {
  auto argv = argument_vector(command);
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno.
  const int failure = ::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ);
  if (failure != 0) return scrivel::fail(Error::from_errno(failure));
  return pid;
}

Status wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return scrivel::fail_errno();
  }
  return {};
}

// Reads both pipes to their ends together, so that a child filling one of them while the
// viewer waits on the other never stalls.
Status drain(Descriptor& out, std::string& collected, Descriptor& err) {
  std::array<pollfd, 2> watched{{{out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}}};
  std::array<Descriptor*, 2> owners{&out, &err};
  std::array<char, 65536> chunk;
  while (watched[0].fd >= 0 || watched[1].fd >= 0) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return scrivel::fail_errno();
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t n = ::read(watched[i].fd, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return scrivel::fail_errno();
      }
      if (n == 0) {
        owners[i]->reset();
        watched[i].fd = -1;  // poll skips negative descriptors
      } else if (i == 0) {
        collected.append(chunk.data(), static_cast<std::size_t>(n));
      }
    }
  }
  return {};
}

}  // namespace

Result<std::string> run_collecting_output(const Command& command) {
  auto out = make_pipe();
  if (!out) return scrivel::fail(out.error());
  auto err = make_pipe();
  if (!err) return scrivel::fail(err.error());

  FileActions files;
  // Like posix_spawnp, these return the error number instead of setting errno.
  for (const int failure :
       {::posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        ::posix_spawn_file_actions_adddup2(&files.actions, out->write_end.fd, STDOUT_FILENO),
        ::posix_spawn_file_actions_adddup2(&files.actions, err->write_end.fd, STDERR_FILENO)}) {
    if (failure != 0) return scrivel::fail(Error::from_errno(failure));
  }
  const auto pid = spawn(command, &files.actions);
  if (!pid) return scrivel::fail(pid.error());

  // Only the child may hold the write ends, or the reads below would never see their end.
  out->write_end.reset();
  err->write_end.reset();
  std::string collected;
  if (auto drained = drain(out->read_end, collected, err->read_end); !drained) {
    return scrivel::fail(drained.error());
  }
  if (auto waited = wait_for_exit(*pid); !waited) return scrivel::fail(waited.error());
  return collected;
}

Status run_inheriting_terminal(const Command& command) {
  const auto pid = spawn(command, nullptr);
  if (!pid) return scrivel::fail(pid.error());
  return wait_for_exit(*pid);
}

}  // namespace tinct_scrivel
