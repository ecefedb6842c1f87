// SPDX-License-Identifier: MIT
// Turning a file's bytes into text that is safe to lay out: valid UTF-8, or marked binary; a
// whole text at once, or a piece of whole lines at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tinct {

// How much of a file's start decides whether it is binary.
inline constexpr std::size_t kBinaryProbe = 64 * 1024;

// A whole text, decoded.
struct Decoded {
  std::string utf8;         // valid UTF-8 without a byte order mark; empty for a binary file
  bool binary = false;      // as is_binary tells
  std::uint64_t lines = 0;  // count_lines(utf8), counted once for everything that needs it
};

// How a text's bytes after its byte order mark are to be read.
enum class Encoding : std::uint8_t { Utf8, Utf16LittleEndian, Utf16BigEndian };

// The encoding that the start of a file's bytes shows, and the length of its byte order mark.
struct Marked {
  Encoding encoding = Encoding::Utf8;
  std::size_t mark = 0;
};
Marked encoding_of(std::string_view head);

// What one pass over a file's bytes found, so that decoding need not look at them again.
struct Checked {
  bool valid_utf8 = false;
  std::uint64_t line_feeds = 0;
};

// The line feeds in `text`.
std::uint64_t count_line_feeds(std::string_view text);

// The number of lines of `text`: a final line feed ends the last line and starts none.
std::uint64_t count_lines(std::string_view text);

// Whether the first 64 KiB of a file's bytes hold a NUL character: a zero byte, or after a
// UTF-16 byte order mark a zero code unit.
bool is_binary(std::string_view bytes);

// Drops a UTF-8 byte order mark, decodes UTF-16 that starts with a byte order mark, and
// replaces every invalid UTF-8 sequence with U+FFFD, in the bytes' own buffer where its
// capacity has room for what that adds.
Decoded decode_text(std::string bytes);

// The same for bytes whose check and line feeds are known already; the bytes are not binary.
Decoded decode_text(std::string bytes, const Checked& checked);

// Whole lines of a text after its byte order mark, as decode_text decodes them: UTF-16 in
// `encoding`, or UTF-8 whose invalid sequences are replaced unless it is known to be `valid`.
// Cut after a line end, the pieces of a text decode to what the whole decodes to: no sequence
// holds a line feed, and U+FFFD for an odd last byte only comes at the end.
std::string decode_piece(std::string bytes, Encoding encoding, bool valid);

}  // namespace tinct
