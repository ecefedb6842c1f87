// SPDX-License-Identifier: MIT
// The search over the content lines, and the messages it leaves in the bottom row.
#include "search.hpp"

#include <algorithm>
#include <optional>

namespace scrivel {

void search(PagerHandle& handle, detail::PagerState& state, std::string_view text, bool backward,
            SearchStop stop) {
  if (!text.empty() && !(state.search.pattern && state.search.pattern->text() == text)) {
    auto compiled = Pattern::compile(text);
    if (!compiled) {
      state.bottom.message = "Bad pattern: " + compiled.error().message;
      return;
    }
    state.search.pattern = std::move(*compiled);
    state.search.marks.forget();
  }
  if (!state.search.pattern) {
    state.bottom.message = "No previous pattern";
    return;
  }
  state.search.marking = true;

  const Lines& lines = handle.buffer;
  const std::uint64_t top = handle.scroll;
  const Pattern& pattern = *state.search.pattern;
  bool stopped = false;
  SearchStop asked = [&stop, &stopped] { return stopped = stopped || (stop && stop()); };
  std::optional<std::uint64_t> found;
  bool wrapped = false;
  if (!backward) {
    if (top < UINT64_MAX) {
      found = find_matching_line(lines, pattern, top + 1, lines.size(), false, &asked);
    }
    if (!found && !stopped) {
      found = find_matching_line(lines, pattern, 0, std::min<std::uint64_t>(top, lines.size()) + 1,
                                 false, &asked);
      wrapped = true;
    }
  } else {
    found = find_matching_line(lines, pattern, top, 0, true, &asked);
    if (!found && !stopped && top < lines.size()) {
      found = find_matching_line(lines, pattern, lines.size(), top, true, &asked);
      wrapped = true;
    }
  }
  if (stopped) {
    state.bottom.message = "Search interrupted";
    return;
  }
  if (!found) {
    // Lines still to come may hold it: a search again looks at them too.
    const bool more = input_coming(state.streams);
    state.bottom.message =
        (more ? "Pattern not found so far: " : "Pattern not found: ") + pattern.text();
    return;
  }
  handle.scroll = *found;
  if (wrapped)
    state.bottom.message = backward ? "Search wrapped to the bottom" : "Search wrapped to the top";
}

void clear_search(detail::PagerState& state) {
  state.search.pattern.reset();
  state.search.marking = false;
  state.search.marks.forget();
  state.bottom.count.reset();
}

}  // namespace scrivel
