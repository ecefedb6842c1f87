// SPDX-License-Identifier: MIT
// The pattern of `&`: which display lines are shown, matched on their visible text.
#pragma once

#include <string>
#include <string_view>

#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/options.hpp"

namespace scrivel_program {

class LineFilter {
 public:
  // `&PATTERN` shows the lines that match, `&!PATTERN` those that do not. Case counts as the
  // search's `search_case` says. An invalid pattern is an error with PCRE2's words for it.
  static scrivel::Result<LineFilter> compile(std::string_view pattern, bool invert,
                                             scrivel::SearchCase search_case);

  // Whether the display line is shown.
  bool shows(std::string_view line);

  const std::string& pattern() const { return pattern_.text(); }
  bool inverted() const { return invert_; }

 private:
  LineFilter(scrivel::Pattern pattern, bool invert);
  scrivel::Pattern pattern_;
  bool invert_ = false;
  std::string scratch_;
};

}  // namespace scrivel_program
