// SPDX-License-Identifier: MIT
// The output buffer's flush.
#include "tty/output.hpp"

#include <unistd.h>

namespace scrivel::tty {

Status Output::flush() {
  Status written = write_all(STDOUT_FILENO, bytes_, write_);
  bytes_.clear();
  return written;
}

}  // namespace scrivel::tty
