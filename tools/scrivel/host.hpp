// SPDX-License-Identifier: MIT
// The pager program as the pager's host: its inputs read while the pager runs, laid out as rows,
// the file keys, the `&` filter, the bottom row, the start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input_source.hpp"
#include "options.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/pager.hpp"

namespace scrivel_program {

// One input as the program takes it: its display lines read so far, and its source while it may
// bring more.
struct Input {
  std::string title;  // the name as the bottom row shows it; empty for standard input
  std::optional<InputSource> source = std::nullopt;
  scrivel::Lines lines = {};
  // A regular file named on the command line: paged in place, not read into memory. Lines read
  // already (to see whether it fits on one screen) are dropped and the file read from its start.
  bool in_place = false;
};

// The bottom row for input `index` of `count`: the title in reverse video, with "(file 2 of 3)"
// when there are several; ":" alone for standard input as the only one. With `next`, the end of
// the input is on the screen, and the row says so as less does: "(END)" alone for the only input,
// else the title, "(END)" and, before the next input (`next` its name, empty after the last),
// " - Next: NAME".
std::string footer_text(const std::string& title, std::size_t index, std::size_t count,
                        const std::string* next = nullptr);

// What the program turns on of the pager: the reading keys, search with n and N, the position
// and the key list, counts, follow, the place kept by line, with the file keys and `&` among
// the host's entries; the wheel and the main screen as `options` say.
scrivel::PagerOptions pager_options(const Options& options = {});

// A pager over `inputs` (at least one) on the process's terminal. Each input is read while the
// pager runs, a slice at a time, when it is the one shown; ] and [ and the commands of ":" move
// between the inputs, each kept where it was left. The first opens where `options.start` says.
scrivel::Pager make_pager(std::vector<Input> inputs, const Options& options);

}  // namespace scrivel_program
