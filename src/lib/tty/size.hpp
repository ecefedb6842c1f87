// SPDX-License-Identifier: MIT
// The size of the terminal the pager draws on.
#pragma once

#include "scrivel/error.hpp"
#include "scrivel/terminal.hpp"
#include "tty/system_calls.hpp"

namespace scrivel::tty {

// The window size of standard output, or of the controlling terminal when standard output is
// none, through `calls`. 0 by 0 (never set) becomes LINES and COLUMNS, else 24 by 80; one 0
// alone is passed through.
Result<TerminalSize> size(const SystemCalls& calls);

}  // namespace scrivel::tty
