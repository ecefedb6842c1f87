// SPDX-License-Identifier: MIT
// Starting outside programs by name through PATH, and waiting for them.
#pragma once

#include <string>
#include <vector>

#include "output_buffer.hpp"
#include "scrivel/error.hpp"

namespace tinct_scrivel {

// Program name first (it is also argument zero), then the arguments; all byte strings.
using Command = std::vector<std::string>;

// Runs `command` with standard input from "/dev/null" and returns everything it wrote to
// standard output once it has ended. Standard error is read alongside and dropped; the exit
// status is not looked at.
scrivel::Result<OutputBuffer> run_collecting_output(const Command& command);

// Runs `command` on the inherited standard input, output and error, and waits for it to end,
// whatever its status.
scrivel::Status run_inheriting_terminal(const Command& command);

}  // namespace tinct_scrivel
