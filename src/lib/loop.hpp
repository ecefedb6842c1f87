// SPDX-License-Identifier: MIT
// The pager's loop: it takes each event from the queue, finds its action in the table of the mode
// the pager is in, and has the one dispatch carry it out.
#pragma once

#include "run.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// Serves one run on a terminal that `run` has opened: takes its screen and raw mode, serves
// events until a quit or an error, and gives the terminal back. True when it ended by its
// failure path, whose report is then on standard error.
bool serve(PagerHandle& handle, HostCallbacks host);

}  // namespace scrivel
