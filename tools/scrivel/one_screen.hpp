// SPDX-License-Identifier: MIT
// Input that fits on one screen, printed to the terminal at once instead of paged (-F).
#pragma once

#include <cstdint>

#include "scrivel/error.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel_program {

// The size of standard output's terminal; one that says 0 by 0 is taken as LINES by COLUMNS,
// else as 24 by 80, as the pager takes it.
scrivel::TerminalSize output_terminal_size();

// Whether `lines` (display lines) take at most `rows` rows of a terminal `columns` wide that
// wraps a line at its right margin.
bool fits(const scrivel::Lines& lines, std::uint16_t columns, std::uint64_t rows);

// Writes every line to `fd`, each followed by a line feed.
scrivel::Status print_lines(const scrivel::Lines& lines, int fd);

}  // namespace scrivel_program
