// SPDX-License-Identifier: MIT
// Printing a file as it is, like cat: for output into a file or a pipe that is neither coloured
// nor framed.
#pragma once

#include <string>
#include <vector>

#include "options.hpp"
#include "output.hpp"
#include "read_text.hpp"
#include "scrivel/error.hpp"

namespace tinct {

// Copies the bytes of the lines in `ranges` (merged, as file_printer.hpp merges them) of
// `source` to `output`, each with its line end as the file has it, and maps a row for each
// line copied. Reading stops after the last line a range asks for. The error is the output's,
// which ends the run; the status within it is the file's, which could not be read from where
// it says on.
scrivel::Result<scrivel::Status> copy_source(const Source& source,
                                             const std::vector<LineRange>& ranges, Output& output);

}  // namespace tinct
