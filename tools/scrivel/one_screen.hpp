// SPDX-License-Identifier: MIT
// Input that fits on one screen, printed to the terminal at once instead of paged (-F).
#pragma once

#include <cstdint>
#include <string_view>

#include "content.hpp"
#include "host.hpp"
#include "scrivel/error.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel_program {

// The size of standard output's terminal; one that says 0 by 0 is taken as LINES by COLUMNS,
// else as 24 by 80, as the pager takes it.
scrivel::TerminalSize output_terminal_size();

// The rows that a display line takes on a terminal `columns` wide that wraps a line at its right
// margin.
std::uint64_t terminal_rows(std::string_view line, std::uint16_t columns);

// Whether `lines` (display lines) take at most `rows` rows of such a terminal.
bool fits(const scrivel::Lines& lines, std::uint16_t columns, std::uint64_t rows);

// Reads `input` into its lines until it ends or they no longer fit in `rows` rows of `columns`,
// numbered or not: whether they fit. The source is gone once it has ended.
scrivel::Result<bool> read_while_it_fits(Input& input, const ContentRules& rules, bool numbers,
                                         std::uint16_t columns, std::uint64_t rows);

// Writes every line to `fd`, each followed by a line feed, after its number when `numbers`.
scrivel::Status print_lines(const scrivel::Lines& lines, int fd, bool numbers = false);

}  // namespace scrivel_program
