// SPDX-License-Identifier: MIT
// The record of the process's own terminal, made with the system calls of the caller's choice:
// the real ones behind `scrivel::real_terminal`, others in tests that make one fail.
#pragma once

#include "scrivel/terminal.hpp"
#include "tty/system_calls.hpp"

namespace scrivel::tty {

Terminal real_terminal(SystemCalls calls);

}  // namespace scrivel::tty
