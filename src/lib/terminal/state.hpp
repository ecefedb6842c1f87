// What the terminal layer's files share: the controlling terminal they all act on.
#pragma once

#include "scrivel/error.hpp"

namespace scrivel::terminal {

// Standard input when it is a terminal, otherwise "/dev/tty", opened once and kept open.
Result<int> controlling_terminal();

}  // namespace scrivel::terminal
