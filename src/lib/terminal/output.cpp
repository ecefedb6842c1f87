// SPDX-License-Identifier: MIT
// The output buffer over file descriptor 1: bytes pile up until a flush writes them all.
#include <unistd.h>

#include <string>

#include "scrivel/base/system_io.hpp"
#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel::terminal {
namespace {

// Process-wide, as standard output is: every record of the real terminal writes into this one.
std::string& buffer() {
  static std::string bytes;
  return bytes;
}

}  // namespace

void put(std::string_view bytes) {
  buffer().append(bytes);
}

Status flush() {
  std::string& bytes = buffer();
  Status written = write_all(STDOUT_FILENO, bytes, system_calls().write);
  // What could not be written is dropped: a later flush must not resend half a screen.
  bytes.clear();
  return written;
}

}  // namespace scrivel::terminal
