// SPDX-License-Identifier: MIT
// The line rule under the name hosts written against 0.3 include; it is in line_split.hpp.
#pragma once

#include "scrivel/line_split.hpp"
