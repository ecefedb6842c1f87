// SPDX-License-Identifier: MIT
// `&` on the pager's own patterns (PCRE2 in UTF mode), matched on a display line's visible text.
#include "line_filter.hpp"

#include <utility>

#include "rows.hpp"

namespace scrivel_program {

LineFilter::LineFilter(scrivel::Pattern pattern, bool invert)
    : pattern_(std::move(pattern)), invert_(invert) {}

scrivel::Result<LineFilter> LineFilter::compile(std::string_view pattern, bool invert,
                                                scrivel::SearchCase search_case) {
  auto compiled = scrivel::Pattern::compile(pattern, search_case);
  if (!compiled) return scrivel::fail(compiled.error());
  return LineFilter(std::move(*compiled), invert);
}

bool LineFilter::shows(std::string_view line) {
  return pattern_.matches_text(visible_text(line, scratch_)) != invert_;
}

}  // namespace scrivel_program
