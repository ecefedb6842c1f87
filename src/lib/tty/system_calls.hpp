// SPDX-License-Identifier: MIT
// The system calls a real terminal record makes where tests need to make one fail or watch it.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace scrivel::tty {

// Plain function pointers; each record holds its own table, the real calls unless it was made
// with another.
struct SystemCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  // ioctl(fd, TIOCGWINSZ, size)
  int (*window_size)(int fd, winsize* size);
  int (*pipe)(int ends[2], int flags);
};

SystemCalls real_system_calls() noexcept;

// Writes all of `bytes` straight to `fd`, past every record, retrying short and interrupted
// writes; gives up quietly on an error. Async-signal-safe, for reports and for signal handlers.
void write_unbuffered(int fd, std::string_view bytes) noexcept;

}  // namespace scrivel::tty
