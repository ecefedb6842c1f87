// SPDX-License-Identifier: MIT
// The pager's refresh callback: runs the highlighter on FILE and lays its output out.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "config.hpp"
#include "row_map.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"

namespace tinct_scrivel {

// Fails with an InvalidData error naming the byte offset where `text` stops being valid UTF-8.
scrivel::Status check_utf8(std::string_view text);

// Checks `text` as strict UTF-8 and lays it out in the same pass: the first three lines become
// the header, the last the footer, and the lines between the content. Text of three lines or
// fewer changes nothing. `done_with(n)`, when given, is told now and then that the first n
// bytes of `text` are no longer needed. With `map`, the records of the content rows, the
// content goes in as the file's lines, each row's gutter its prefix. Invalid UTF-8 ends the
// pass with the error of check_utf8, the handle holding what came before it.
scrivel::Status lay_out(scrivel::PagerHandle& handle, std::string_view text,
                        const std::function<void(std::size_t)>& done_with = {},
                        ContentMap* map = nullptr);

struct Loader {
  SharedConfig config;
  std::string_view file;  // the entry's argument, which outlives the pager
  // The copy of FILE that tinct reads instead of opening FILE, or -1; the entry owns it.
  int input = -1;
  // FILE is standard input's copy: tinct is given "-" for it, which it names as standard input.
  bool standard_input = false;

  void operator()(scrivel::PagerHandle& handle) const;
};

}  // namespace tinct_scrivel
