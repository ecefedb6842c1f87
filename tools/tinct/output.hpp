// Standard output through one large buffer, written in few large writes.
#pragma once

#include <string>

#include "scrivel/error.hpp"

namespace tinct {

struct Output {
  int fd = 1;
  std::string buffer;
};

// Writes the buffer out once it holds a few megabytes, so memory stays bounded on huge files.
scrivel::Status flush_if_full(Output& output);
// Writes out whatever the buffer holds.
scrivel::Status flush(Output& output);

}  // namespace tinct
