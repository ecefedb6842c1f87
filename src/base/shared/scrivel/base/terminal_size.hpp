// SPDX-License-Identifier: MIT
// A terminal's size as the system reports it, and the counts the environment gives for one: what
// the pager's size query and tinct's default width are both made of.
#pragma once

#include <sys/ioctl.h>

#include <cstdint>
#include <optional>

#include "scrivel/error.hpp"

namespace scrivel {

// ioctl(fd, TIOCGWINSZ, size): 0, or -1 with errno set. A caller that tests make fail passes
// its own.
using WindowSizeCall = int (*)(int fd, winsize* size);
int query_window_size(int fd, winsize* size);

// The window size of the terminal on `fd`.
Result<winsize> window_size(int fd, WindowSizeCall call = query_window_size);

// The window size of the controlling terminal (ControllingTerminal::open).
Result<winsize> controlling_window_size(WindowSizeCall call = query_window_size);

// A count of columns or rows in the environment variable `name`: decimal digits alone, from 1
// to 65535; nothing when it is unset or anything else.
std::optional<std::uint16_t> count_from_environment(const char* name);

}  // namespace scrivel
