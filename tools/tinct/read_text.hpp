// SPDX-License-Identifier: MIT
// Reading a file, a FIFO or standard input: a regular file in a first pass that keeps what it
// found and none of the bytes, anything else into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_scan.hpp"
#include "scrivel/error.hpp"
#include "source_text.hpp"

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

// A regular file is read on one thread for every this many bytes: a second thread pays only once
// a file is two or three times this size, on two CPUs as on many.
inline constexpr std::size_t kReadBytesPerThread = 1 << 20;

// How a regular file's first pass reads it: on up to `jobs` threads (0: one per CPU), one for
// every `bytes_per_thread` bytes, `block` bytes at a time (file_scan.hpp).
struct ReadPlan {
  unsigned jobs = 0;
  std::size_t bytes_per_thread = kReadBytesPerThread;
  std::size_t block = kReadBlock;
};

// A FILE operand as tinct reads it. Its path names it (in messages and the header, for the
// language and for the cache key; "-" is standard input) and is where its bytes come from,
// unless a descriptor handed to tinct holds them (TINCT_INPUT_FD): a regular file there (a
// memfd, say) is read from its start whatever its offset, which is left as it is; anything else
// to its end from where it stands. The descriptor is never closed.
struct Source {
  std::string path;
  std::optional<int> descriptor{};
};

// The text of `source`, its lines counted (source_text.hpp). A directory is the error EISDIR
// and a terminal named as FILE the error kIsATerminal; memory running out throws bad_alloc. A
// regular file (standard input too, from where it stands) is read up to the size it had when
// opened, so one that grows meanwhile gives a snapshot, and when it is big, on several threads;
// its text is then read again piece by piece as it is needed, from a descriptor of its own. A
// FIFO, a device or a terminal as standard input is read into memory to its end on this thread.
// When the first 64 KiB mark the input binary, reading stops there.
scrivel::Result<Text> read_text(const Source& source, const ReadPlan& plan = {});
// The same for the file `path` ("-" is standard input).
scrivel::Result<Text> read_text(const std::string& path, const ReadPlan& plan = {});

// The size of `source` when it is a regular file; nothing for anything else, standard input
// and a file that cannot be reached included.
std::optional<std::uint64_t> regular_file_size(const Source& source);

// The reason in an error of read_text, as messages show it.
std::string reason(const scrivel::Error& error);

}  // namespace tinct
