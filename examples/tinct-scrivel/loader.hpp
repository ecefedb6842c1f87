// The pager's refresh callback: runs the highlighter on FILE and lays its output out.
#pragma once

#include <string_view>

#include "config.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"

namespace tinct_scrivel {

// Fails with an InvalidData error naming the byte offset where `text` stops being valid UTF-8.
scrivel::Status check_utf8(std::string_view text);

// The first three lines of `text` become the header, the last the footer, and the lines
// between the content. Text of three lines or fewer changes nothing.
void lay_out(scrivel::PagerHandle& handle, std::string_view text);

struct Loader {
  SharedConfig config;
  std::string_view file;  // the entry's argument, which outlives the pager

  void operator()(scrivel::PagerHandle& handle) const;
};

}  // namespace tinct_scrivel
