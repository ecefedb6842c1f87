// SPDX-License-Identifier: MIT
// What the viewer shows when tinct failed and printed nothing: why, in one line.
#pragma once

#include <string>
#include <string_view>

#include "process.hpp"

namespace tinct_scrivel {

// The first line tinct wrote to standard error (one carriage return at its end dropped, bytes
// that are no UTF-8 replaced, control characters in caret notation so that none reaches the
// terminal), or, when it wrote none, how it ended: "tinct exited with status 3".
std::string failure_line(std::string_view first_error_line, Ending ending);

}  // namespace tinct_scrivel
