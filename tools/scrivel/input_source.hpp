// SPDX-License-Identifier: MIT
// One input of the pager program read a slice at a time: a pipe, a FIFO, standard input or a
// regular file, its text handed out in whole lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scrivel/base/descriptor.hpp"
#include "scrivel/error.hpp"

namespace scrivel_program {

// The most one read asks for.
inline constexpr std::size_t kInputRead = 64 << 10;
// The most of it that one slice hands out, whole lines (a longer line whole): a slice is laid
// out between two keys, so a key waits for at most one, while a read wakes a pipe's writer once
// for four slices.
inline constexpr std::size_t kInputSlice = 16 << 10;
// The most of one line that is kept, as for a file paged in place: a line that never ends
// (/dev/zero, a pipe of minified JSON) shows its start and does not grow the buffer for ever.
inline constexpr std::size_t kLongestLine = 1 << 20;

class InputSource {
 public:
  // Standard input for "-", else the named file; a directory is refused as a read of it would
  // be. A FIFO's open waits for a writer.
  static scrivel::Result<InputSource> open(const std::string& name);

  int descriptor() const { return fd_.get(); }
  bool regular() const { return regular_; }
  // Open and not at its end (a regular file's end is left again when it grows).
  bool reading() const { return fd_ && !at_end_; }
  bool is_open() const { return static_cast<bool>(fd_); }
  // Whole lines read and not yet handed out: the next slice takes them, without a read.
  bool holding() const { return handed_ < returned_; }
  std::uint64_t bytes_read() const { return offset_ - start_; }
  // The bytes from where reading began to a regular file's end, as its size last said.
  std::optional<std::uint64_t> size() const;

  // What one read brought.
  struct Slice {
    // Whole lines, each with its line feed; at the end the last line without one too. A view
    // into the source's buffer, good until the next read.
    std::string_view text;
    bool ended = false;  // the end was reached: of a pipe for good, of a regular file for now
    std::optional<scrivel::Error> failure;  // the source is closed then
  };
  // The next kInputSlice bytes of whole lines held, or else those of one read of at most
  // kInputRead bytes. A line longer than a read waits for its end, up to kLongestLine bytes:
  // then those are handed out as the line, ended at a character's start, and the rest of it is
  // dropped up to its line feed.
  Slice read();

  // A regular file at its end looked at again: what changed.
  enum class Change : std::uint8_t { None, Grown, Truncated };
  // A file shorter than what was read is read again from its start.
  Change look_again();

  // A regular file read again from where reading began: for a file that the pager read itself
  // until now. False when the file cannot be sought.
  bool rewind();

  void close();

 private:
  explicit InputSource(scrivel::Descriptor fd);

  scrivel::Descriptor fd_;
  bool regular_ = false;
  bool at_end_ = false;
  std::uint64_t start_ = 0;   // where reading began
  std::uint64_t offset_ = 0;  // where the next read begins
  std::uint64_t size_ = 0;
  std::string buffer_;
  std::size_t carried_ = 0;   // an unfinished line at the buffer's start
  std::size_t returned_ = 0;  // the whole lines of the last read, to be handed out
  std::size_t handed_ = 0;    // the bytes of them handed out so far
  bool dropping_ = false;     // within the part of a long line past kLongestLine

  std::string_view next_part();
};

}  // namespace scrivel_program
