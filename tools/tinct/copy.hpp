// SPDX-License-Identifier: MIT
// Printing a file as it is, like cat: for output into a file or a pipe that is neither coloured
// nor framed.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "options.hpp"
#include "output.hpp"
#include "scrivel/error.hpp"

namespace tinct {

// Where a copy stopped: at reading the file (the error is the file's), or at writing the output.
struct CopyError {
  bool reading = true;
  scrivel::Error error;
};

// Copies the bytes of the lines in `ranges` (merged, as print.hpp merges them) of the file
// `path` ("-" is standard input) to `output`, each with its line end as the file has it.
// Reading stops after the last line a range asks for.
std::expected<void, CopyError> copy_source(const std::string& path,
                                           const std::vector<LineRange>& ranges, Output& output);

}  // namespace tinct
