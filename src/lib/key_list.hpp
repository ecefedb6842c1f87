// SPDX-License-Identifier: MIT
// The key list page that `h` shows in place of the content: the key list laid out for the size
// of the page, in one column or two, and scrolled when it does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scrivel/options.hpp"

namespace scrivel {

// The rows of the whole list for a page of `columns` by `page_height`, and whether it is longer
// than the page, so that the scroll keys move it.
struct KeyListLayout {
  std::vector<std::string> rows;
  bool scrolls = false;
};
KeyListLayout lay_out_key_list(const PagerOptions& options, std::uint16_t columns,
                               std::uint16_t page_height);

// The rows the page shows from row `top` of the list on: while rows are left below, the last
// says how to see them.
std::vector<std::string> key_list_page_rows(const PagerOptions& options, std::uint16_t columns,
                                            std::uint16_t page_height, std::uint64_t top);

}  // namespace scrivel
