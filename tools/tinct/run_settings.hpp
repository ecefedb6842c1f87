// SPDX-License-Identifier: MIT
// What a run takes from standard output's terminal and from the environment where the command
// line leaves it open: colour, the frame, the colour depth and the width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "colours.hpp"
#include "options.hpp"

namespace tinct {

inline constexpr std::uint16_t kDefaultWidth = 80;

// The value of the environment variable `name`; nothing when it is unset or empty.
std::optional<std::string> environment(const char* name);

// Whether to colour, and to draw the frame: as `when` says, or for `Auto` when standard output
// is a terminal (and, for colour, NO_COLOR is unset).
bool colour_wanted(When when);
bool decorations_wanted(When when);

// 24-bit colour when COLORTERM says the terminal has it, else the 256-colour palette.
ColorDepth colour_depth();

// The width of standard output's terminal, else COLUMNS, else the width of the controlling
// terminal (through a pipe to a pager, say), else kDefaultWidth.
std::uint16_t default_width();

}  // namespace tinct
