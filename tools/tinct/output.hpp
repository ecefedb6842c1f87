// SPDX-License-Identifier: MIT
// Standard output through one large buffer, written in few large writes; standard error for
// reports that may be lost but never stop the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scrivel/error.hpp"

namespace tinct {

struct Output {
  int fd = 1;
  std::string buffer;
  std::uint64_t flushed = 0;  // bytes handed to write so far
};

// Writes the buffer out once it holds 256 KiB, so memory stays bounded on huge files.
scrivel::Status flush_if_full(Output& output);
// Writes out whatever the buffer holds.
scrivel::Status flush(Output& output);

// Writes `message` to standard error; a standard error that cannot be written is ignored.
void report(std::string_view message);

// Puts a descriptor that cannot be used on each of standard input, output and error that is
// closed, so that a file opened later never lands there: reading and writing them still fail
// as on a closed one, and no output meant for the terminal lands in the file.
void hold_standard_descriptors();

}  // namespace tinct
