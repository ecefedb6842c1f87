// SPDX-License-Identifier: MIT
// Starting outside programs by name through PATH, and waiting for them.
#pragma once

#include <cstddef>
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

// How a program ended: with an exit status, or by a signal.
struct Ending {
  bool by_signal = false;
  int number = 0;  // the exit status, or the signal's number
  bool failed() const { return by_signal || number != 0; }
};

// The most of a program's first line of standard error that is kept.
inline constexpr std::size_t kFirstErrorLineBytes = 4096;

// What a program run with its output collected left behind.
struct CollectedRun {
  OutputBuffer output;           // everything it wrote to standard output
  std::string first_error_line;  // the start of its standard error, before the first line feed
  Ending ending;
};

// A descriptor of the viewer's that the program gets under the same number, and the
// environment variable that names it to the program.
struct HandedDescriptor {
  int fd = -1;
  std::string variable;
};

// What the program gets beyond the viewer's environment and its three standard descriptors:
// descriptors it is handed, and variables it must not inherit (whatever the viewer was given
// for them), so that a number it reads names a descriptor it really has.
struct ChildExtras {
  std::vector<HandedDescriptor> handed;
  std::vector<std::string> unset;
};

// Runs `command` with standard input from "/dev/null" and returns everything it wrote to
// standard output once it has ended, with how it ended. Standard error is read alongside; its
// first line is kept (at most kFirstErrorLineBytes) and the rest dropped. Once the program has
// ended, what the pipes hold is taken without waiting for their ends, which a process it left
// running may keep open. With `on_stop`, a SIGTSTP is served by it at once, while the program
// runs; without, it acts afterwards.
scrivel::Result<CollectedRun> run_collecting_output(const Command& command, StopServer on_stop = {},
                                                    const ChildExtras& extras = {});

// Runs `command` on the inherited standard input, output and error, and waits for it to end,
// whatever its status.
scrivel::Status run_inheriting_terminal(const Command& command);

}  // namespace tinct_scrivel
