// SPDX-License-Identifier: MIT
// A file's text as tinct highlights and prints it: whole lines of valid UTF-8 handed out piece by
// piece, from memory for a stream, or read again from a regular file as they are needed, so that
// a file of any size is never held whole. Each piece read again is checked against the digests
// of the first pass over the file (file_scan.hpp): a file that changes meanwhile is an error,
// never a mix of what it held before and after.
#pragma once

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_scan.hpp"
#include "scrivel/error.hpp"
#include "text.hpp"

namespace tinct {

// The reason of a piece read again that does not hold what the first pass found there.
inline constexpr std::string_view kChangedWhileRead = "changed while it was read";

// Whole lines of a text, decoded, and where they lie in it.
struct TextPiece {
  std::string_view utf8{};
  std::size_t begin = 0, end = 0;       // offsets in the text (Text::begin() and on)
  std::shared_ptr<const void> owner{};  // what keeps `utf8` alive
};

class Text {
 public:
  // An empty text.
  Text() = default;
  // A text held whole in memory, as decode_text gives it; its offsets are those of its UTF-8.
  Text(Decoded decoded);  // NOLINT(google-explicit-constructor): a decoded text is a text
  // The text of the `size` bytes of `fd` from `base` on that `scan` found, after a byte order
  // mark of `marked.mark` bytes; its offsets count those bytes from `base`. `head` is the start
  // of the text, decoded. The descriptor is closed with the last copy of the text when `owned`.
  static Text of_file(int fd, bool owned, std::uint64_t base, const Marked& marked, FileScan scan,
                      std::string head);

  bool binary() const { return binary_; }
  std::uint64_t lines() const { return lines_; }
  bool empty() const { return begin() == end(); }
  // The start of the text, decoded: its first 4 KiB at least, when it has them.
  std::string_view head() const;
  // The offsets of its first byte (after a byte order mark) and of its end.
  std::size_t begin() const;
  std::size_t end() const;

  // A line start at or after `offset`, or the end when none follows: for a text held in memory
  // the first one; for a file the first after the next digest block's border, which needs no
  // read of the file.
  std::size_t line_start(std::size_t offset) const;
  // The offset after the first `lines` lines, their line ends included; the end when it has
  // fewer.
  std::size_t end_of_lines(std::uint64_t lines) const;

  // The lines from `begin` up to `end`, both line starts (or the end), decoded. The error is the
  // file's: a failed read, or kChangedWhileRead; once a read has failed, every later one fails
  // with its error.
  scrivel::Result<TextPiece> read(std::size_t begin, std::size_t end) const;
  // The error of the first read that failed.
  std::optional<scrivel::Error> failure() const;

  // A digest of every byte the text was read from (its byte order mark too): of a file's bytes
  // as the first pass read them, of a held text's UTF-8.
  XXH128_hash_t digest() const;

 private:
  struct File;

  bool binary_ = false;
  std::uint64_t lines_ = 0;
  std::shared_ptr<const std::string> held_;
  std::shared_ptr<File> file_;
};

// A text marked binary: no lines, and nothing to read.
Text binary_text();

}  // namespace tinct
