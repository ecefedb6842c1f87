// SPDX-License-Identifier: MIT
// The pager program as the pager's host: its inputs, the file keys, the bottom row, the start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "key_reader.hpp"
#include "options.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/pager.hpp"

namespace scrivel_program {

// One input as the pager shows it, and where the reader left it.
struct ShownInput {
  std::string title;  // the name as the bottom row shows it; empty for standard input
  scrivel::Lines lines;
  std::uint64_t scroll = 0;
  std::uint64_t column = 0;
};

// The bottom row for input `index` of `count`: the title in reverse video, with "(file 2 of 3)"
// when there are several; ":" alone for standard input as the only one.
std::string footer_text(const std::string& title, std::size_t index, std::size_t count);

// What the program turns on of the pager: the reading keys, search with n and N, the position
// and the key list, with the file keys among the host's entries.
scrivel::PagerOptions pager_options();

// A pager over `inputs` (at least one) on the process's terminal, with the reading keys on
// (search with n and N, sideways scrolling, the position, the key list), ] and [ and the
// commands of ":" moving between the inputs, each kept where it was left. The first input
// opens at `start`.
scrivel::Pager make_pager(std::vector<ShownInput> inputs, const Start& start);

}  // namespace scrivel_program
