// Turning a file's bytes into text that is safe to lay out: valid UTF-8, or marked binary.
#pragma once

#include <string>

namespace tinct {

struct Text {
  std::string utf8;     // valid UTF-8 without a byte order mark; empty for a binary file
  bool binary = false;  // a NUL among the first 64 KiB
};

// Drops a UTF-8 byte order mark, decodes UTF-16 that starts with a byte order mark, and
// replaces every invalid UTF-8 sequence with U+FFFD.
Text decode_text(std::string bytes);

}  // namespace tinct
