// SPDX-License-Identifier: MIT
// The words of the progress row while input comes.
#pragma once

#include <string>

#include "scrivel/feed.hpp"

namespace scrivel {

// "Reading: 1234 lines", or with a known size "Reading: 1234 lines (37%)".
std::string default_progress_text(const Progress& progress);

}  // namespace scrivel
