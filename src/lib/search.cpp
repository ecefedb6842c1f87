// SPDX-License-Identifier: MIT
// The search over the content's lines, and the messages it leaves in the bottom row.
#include "search.hpp"

#include <algorithm>
#include <optional>

#include "content_lines.hpp"
#include "file_actions.hpp"
#include "line_text.hpp"

namespace scrivel {
namespace {

struct Found {
  std::uint64_t line = 0;
  bool wrapped = false;
};

// The next matching line after line `top` (before it, backward), wrapping round to `top` itself.
std::optional<Found> next_matching_line(const ContentLines& content, const Pattern& pattern,
                                        std::uint64_t top, bool backward, TextScratch& scratch,
                                        SearchStop* stop, bool& stopped) {
  const std::uint64_t lines = content.line_count();
  std::optional<std::uint64_t> found;
  if (!backward) {
    if (top < UINT64_MAX) {
      found = find_matching_line(content, pattern, top + 1, lines, false, scratch, stop);
    }
    if (found) return Found{*found, false};
    if (stopped) return std::nullopt;
    found = find_matching_line(content, pattern, 0, std::min(top, lines) + 1, false, scratch, stop);
  } else {
    found = find_matching_line(content, pattern, top, 0, true, scratch, stop);
    if (found) return Found{*found, false};
    if (stopped || top >= lines) return std::nullopt;
    found = find_matching_line(content, pattern, lines, top, true, scratch, stop);
  }
  if (found) return Found{*found, true};
  return std::nullopt;
}

// The row to put on top for a match in `line`: its first, unless the line's first match begins
// on a row that a page from there would not show.
std::uint64_t row_for_match(const ContentLines& content, std::uint64_t line, const Pattern& pattern,
                            std::uint16_t page_height, TextScratch& scratch) {
  const std::uint64_t first = content.first_row(line);
  if (content.end_row(line) - first <= page_height) return first;
  LineText& text = scratch.line;
  text.make(content, line);
  pattern.marks_in_text(text.text(), scratch.marks);
  if (scratch.marks.empty()) return first;
  std::uint64_t row = 0;
  while (row + 1 < text.row_count() && text.row_start(row + 1) <= scratch.marks.front().begin) {
    ++row;
  }
  return row < page_height ? first : first + row;
}

}  // namespace

void search(PagerHandle& handle, detail::PagerState& state, std::string_view text, bool backward,
            SearchStop stop, std::uint64_t times, std::uint16_t page_height) {
  const SearchCase search_case = state.options.search_case;
  const bool same = state.search.pattern && state.search.pattern->text() == text &&
                    state.search.pattern->search_case() == search_case;
  if (!text.empty() && !same) {
    auto compiled = Pattern::compile(text, search_case);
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
  if (state.file) {
    search_file(handle, state, *state.search.pattern, backward, std::move(stop), times);
    return;
  }

  const ContentLines content = content_of(handle);
  const Pattern& pattern = *state.search.pattern;
  bool stopped = false;
  SearchStop asked = [&stop, &stopped] { return stopped = stopped || (stop && stop()); };
  TextScratch scratch;
  // A position past the end stands for the line after the last.
  std::uint64_t top =
      handle.scroll < content.row_count() ? content.line_of(handle.scroll) : content.line_count();
  std::optional<Found> found;
  bool wrapped = false;
  for (std::uint64_t i = 0; i < std::max<std::uint64_t>(times, 1); ++i) {
    found = next_matching_line(content, pattern, top, backward, scratch, &asked, stopped);
    if (!found) break;
    wrapped = wrapped || found->wrapped;
    top = found->line;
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
  handle.scroll = content.in_lines()
                      ? row_for_match(content, found->line, pattern, page_height, scratch)
                      : found->line;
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
