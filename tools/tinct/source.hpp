// SPDX-License-Identifier: MIT
// Reading a file, a FIFO or standard input into memory, bounded by what the file is.
#pragma once

#include <string>
#include <string_view>

#include "scrivel/error.hpp"

namespace tinct {

// The reasons of our own that a file cannot be read, beside the system's errors.
inline constexpr std::string_view kIsATerminal = "is a terminal";
inline constexpr std::string_view kOutOfMemory = "out of memory";

// Opens the file `path` for reading, without waiting for a FIFO's writer and without taking a
// terminal as the controlling one; -1 with errno on failure.
int open_source(const std::string& path);

// Whether the open file `fd` may be read as a FILE: not a directory (EISDIR), and not a
// terminal unless it is standard input (kIsATerminal).
scrivel::Status check_source(int fd, bool is_stdin);

// The bytes of the file `path` ("-" is standard input). A directory is the error EISDIR and a
// terminal named as FILE the error kIsATerminal; memory running out throws bad_alloc. A regular
// file is read up to the size it had when opened, so one that grows meanwhile gives a snapshot;
// a FIFO, a device or standard input is read to its end. When the first 64 KiB mark the input
// binary (text.hpp), reading stops there and only they are returned.
scrivel::Result<std::string> read_source(const std::string& path);

// The reason in an error of read_source, as messages show it.
std::string reason(const scrivel::Error& error);

}  // namespace tinct
