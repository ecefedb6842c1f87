// SPDX-License-Identifier: MIT
// The one dispatch over the actions of every mode.
#pragma once

#include <cstdint>
#include <optional>

#include "key_table.hpp"
#include "run.hpp"
#include "scrivel/error.hpp"
#include "scrivel/events.hpp"

namespace scrivel {

// Carries out `action`, which `press` has in `mode`, with the count typed before it, if any.
Result<Next> perform(Run& run, Mode mode, Action action, KeyPress press,
                     std::optional<std::uint64_t> count = std::nullopt);

}  // namespace scrivel
