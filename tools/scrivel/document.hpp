// SPDX-License-Identifier: MIT
// An input's text as the pager's lines: split, made safe to show, numbered when asked.
#pragma once

#include <string_view>

#include "content.hpp"
#include "scrivel/line_store.hpp"

namespace scrivel_program {

// The lines of `text` by the line rule (<scrivel/lines.hpp>: a CR before the line feed goes),
// each in its display form; with `numbers`, each after its number, right-aligned in seven
// columns and followed by a blank, as less -N shows it.
scrivel::Lines display_lines(std::string_view text, const ContentRules& rules, bool numbers);

}  // namespace scrivel_program
