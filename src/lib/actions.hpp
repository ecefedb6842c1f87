// SPDX-License-Identifier: MIT
// The one dispatch over the actions of every mode.
#pragma once

#include "key_table.hpp"
#include "run.hpp"
#include "scrivel/error.hpp"
#include "scrivel/events.hpp"

namespace scrivel {

// Carries out `action`, which `press` has in `mode`.
Result<Next> perform(Run& run, Mode mode, Action action, KeyPress press);

}  // namespace scrivel
