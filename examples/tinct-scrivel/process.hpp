// SPDX-License-Identifier: MIT
// Starting outside programs by name through PATH, and waiting for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "output_buffer.hpp"
#include "scrivel/error.hpp"

namespace tinct_scrivel {

// Program name first (it is also argument zero), then the arguments; all byte strings.
using Command = std::vector<std::string>;

// Serves a SIGTSTP that came while a program ran: stops the viewer and returns once it is
// continued; a failure ends the run with that error.
using StopServer = std::move_only_function<scrivel::Status()>;

// Runs `command` with standard input from "/dev/null" and returns everything it wrote to
// standard output once it has ended. Standard error is read alongside and dropped; the exit
// status is not looked at. Once the program has ended, what the pipes hold is taken without
// waiting for their ends, which a process it left running may keep open. With `on_stop`, a
// SIGTSTP is served by it at once, while the program runs; without, it acts afterwards.
scrivel::Result<OutputBuffer> run_collecting_output(const Command& command,
                                                    StopServer on_stop = {});

// Runs `command` on the inherited standard input, output and error, and waits for it to end,
// whatever its status.
scrivel::Status run_inheriting_terminal(const Command& command);

}  // namespace tinct_scrivel
