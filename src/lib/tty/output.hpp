// SPDX-License-Identifier: MIT
// A real terminal record's output buffer over file descriptor 1: bytes pile up until a flush
// writes them all.
#pragma once

#include <string>
#include <string_view>

#include "scrivel/base/system_io.hpp"
#include "scrivel/error.hpp"

namespace scrivel::tty {

class Output {
 public:
  explicit Output(WriteCall write) noexcept : write_(write) {}

  // Putting bytes in cannot fail.
  void put(std::string_view bytes) { bytes_.append(bytes); }
  // Writes everything held in one write-all and empties the buffer, also when a write fails:
  // a later flush must not send half a screen again.
  Status flush();

 private:
  WriteCall write_;
  std::string bytes_;
};

}  // namespace scrivel::tty
