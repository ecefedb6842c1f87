// SPDX-License-Identifier: MIT
// What the terminal layer's files share: the controlling terminal they all act on, and the
// wake-up of the input wait that signal handlers use.
#pragma once

#include "scrivel/error.hpp"

namespace scrivel::terminal {

// Standard input when it is a terminal, otherwise "/dev/tty", opened once and kept open.
Result<int> controlling_terminal();

// Makes the input wait return at once, with a resize pending. Async-signal-safe.
void wake_input_reader() noexcept;

// After SIGTSTP: gives the terminal back, stops the process, and once it is continued in the
// foreground takes the terminal again. After SIGCONT alone: takes it again. True when the
// terminal was taken again, which the pager must treat as a resize; false when neither came.
Result<bool> serve_stop_and_continue();

// A SIGTSTP that the host took itself, served at once: see `scrivel::suspend_now`.
Status suspend_now();

}  // namespace scrivel::terminal
