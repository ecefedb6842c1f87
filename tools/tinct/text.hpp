// SPDX-License-Identifier: MIT
// Turning a file's bytes into text that is safe to lay out: valid UTF-8, or marked binary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tinct {

// How much of a file's start decides whether it is binary.
inline constexpr std::size_t kBinaryProbe = 64 * 1024;

struct Text {
  std::string utf8;     // valid UTF-8 without a byte order mark; empty for a binary file
  bool binary = false;  // as is_binary tells
};

// Whether the first 64 KiB of a file's bytes hold a NUL character: a zero byte, or after a
// UTF-16 byte order mark a zero code unit.
bool is_binary(std::string_view bytes);

// Drops a UTF-8 byte order mark, decodes UTF-16 that starts with a byte order mark, and
// replaces every invalid UTF-8 sequence with U+FFFD, in the bytes' own buffer where its
// capacity has room for what that adds.
Text decode_text(std::string bytes);

}  // namespace tinct
