// SPDX-License-Identifier: MIT
// walltime LOG PROGRAM [ARG...]: runs PROGRAM on this process's standard descriptors, waits for
// it, and appends its wall time in milliseconds to LOG. Put in a program's place on PATH, it
// times that program inside whatever started it, in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

extern char** environ;

namespace {

double now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: walltime LOG PROGRAM [ARG...]\n");
    return 2;
  }
  const double started = now_ms();
  pid_t pid = -1;
  if (const int failure = ::posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ)) {
    std::fprintf(stderr, "walltime: cannot run %s: errno %d\n", argv[2], failure);
    return 127;
  }
  // The program alone holds the output now, so a reader sees its end when the program ends.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const double elapsed = now_ms() - started;
  if (std::FILE* log = std::fopen(argv[1], "a")) {
    std::fprintf(log, "%.3f\n", elapsed);
    std::fclose(log);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
