// SPDX-License-Identifier: MIT
// scrivel-stream: the pager alone, reading its content as it comes, for timing a pipe against
// less.
//
//   scrivel-stream [COMMAND [ARG...]]
//
// With a command, it pages what the command writes, read from a pipe between them (so that the
// pager is the process the timing harness starts, and its memory is what is measured); without
// one, it pages its standard input. The bottom row says "(END)" once the input has ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "scrivel/pager.hpp"

extern char** environ;

namespace {

// The command's standard output as a pipe, its standard input /dev/null; -1 when it cannot run.
int start(char** argv, pid_t& child) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return -1;
  }
  return ends[0];
}

}  // namespace

int main(int argc, char** argv) {
  pid_t child = -1;
  const int input = argc > 1 ? start(argv + 1, child) : STDIN_FILENO;
  if (input < 0) {
    std::perror("scrivel-stream");
    return 1;
  }
  scrivel::Pager pager;
  pager.set_options({.page_keys = true});
  // As less's prompt, the bottom row is the footer's, under the progress while it reads; it
  // says "(END)" once the input has ended, which the timing waits for.
  pager.handle.set_footer(":");
  pager.handle.run_every(std::chrono::milliseconds(50), [](scrivel::PagerHandle& handle) {
    if (handle.input_coming() || handle.footer->front() == "(END)") {
      handle.nothing_changed();
      return;
    }
    handle.set_footer("(END)");
  });
  pager.read_from(input);
  const bool failed = pager.run();
  if (child > 0) ::waitpid(child, nullptr, 0);
  return failed ? 1 : 0;
}
