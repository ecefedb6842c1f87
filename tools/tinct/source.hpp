// Reading a file, a FIFO or standard input whole into memory.
#pragma once

#include <string>

#include "scrivel/error.hpp"

namespace tinct {

// The bytes of the file `path` ("-" is standard input). A directory is the error EISDIR; a FIFO
// or a terminal is read like a stream, to its end.
scrivel::Result<std::string> read_source(const std::string& path);

}  // namespace tinct
