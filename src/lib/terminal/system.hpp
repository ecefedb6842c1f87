// The system calls the terminal layer makes where tests need to make one fail or watch it.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>

#include <cstddef>

namespace scrivel::terminal {

// Plain function pointers, set to the real calls; a test swaps one and puts it back.
struct SystemCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  // ioctl(fd, TIOCGWINSZ, size)
  int (*window_size)(int fd, winsize* size);
  int (*pipe)(int ends[2], int flags);
};

SystemCalls& system_calls();

}  // namespace scrivel::terminal
