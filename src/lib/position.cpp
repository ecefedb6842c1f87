// SPDX-License-Identifier: MIT
// The position message, and the match count behind it made in slices.
#include "position.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "content_lines.hpp"
#include "file_count.hpp"
#include "line_text.hpp"
#include "parallel_tasks.hpp"

namespace scrivel {
namespace {

using Clock = std::chrono::steady_clock;

// How many lines are matched between two looks at the clock: few, as one line can cost the
// matcher its whole match limit.
constexpr std::uint64_t kLinesPerLook = 16;
// The count made at once when the message comes up; the rest goes in slices between keys.
constexpr std::chrono::milliseconds kFirstSlice{20};
// Of a paged file, the bytes each thread counts through between two looks at the clock.
constexpr std::uint64_t kFileChunk = 1u << 20;

// Where the count ends: the content's line count, or a paged file's size (it counts by bytes).
std::uint64_t count_end(const PagerHandle& handle, const detail::PagerState& state) {
  return state.file ? state.file->lines().size() : content_of(handle).line_count();
}

// A paged file's matches, counted a stretch at a time on every CPU: `next`, `top` and the end
// are bytes of the file there. A failed read drops the count, and the message goes without it.
void count_file_matches(detail::PagerState& state, Clock::time_point deadline) {
  MatchCount& count = *state.bottom.count;
  const FileView& view = *state.file;
  const FileLines& lines = view.lines();
  const std::uint64_t size = lines.size();
  // A file cut short is counted again from its start.
  if (count.next > size) count = MatchCount{.top = count.top};
  const unsigned threads = usable_cpus();
  do {
    const std::uint64_t end = std::min(size, count.next + threads * kFileChunk);
    const auto counted = count_in_file(lines.fd(), size, *state.search.pattern, count.next, end,
                                       count.top, threads, kFileChunk, view.searched_as);
    if (!counted) {
      state.bottom.count.reset();
      return;
    }
    count.total += counted->lines;
    count.before_top += counted->before;
    count.next = end;
  } while (!count.done(size) && Clock::now() < deadline);
}

// The line of the top row; the line after the last for a position past the end.
std::uint64_t top_line(const ContentLines& content, std::uint64_t scroll) {
  return scroll < content.row_count() ? content.line_of(scroll) : content.line_count();
}

// "rows 67-88 of 1000 (8%)", or with the content in lines "lines 67-80 of 900 (8%)": the lines
// of the first and the last row on screen.
std::string where(const ContentLines& content, std::uint64_t top, std::uint16_t page_height) {
  const std::uint64_t rows = content.row_count();
  const bool in_lines = content.in_lines();
  const std::string_view unit = in_lines ? "lines" : "rows";
  const std::uint64_t count = content.line_count();
  if (top >= rows) return fmt::format("past the end ({} {})", count, unit);
  const std::uint64_t last_row = std::max(top + 1, std::min(top + page_height, rows));
  if (top == 0 && last_row == rows) return fmt::format("{} 1-{} of {} (all)", unit, count, count);
  const std::uint64_t first = in_lines ? content.line_of(top) + 1 : top + 1;
  const std::uint64_t last = in_lines ? content.line_of(last_row - 1) + 1 : last_row;
  return fmt::format("{} {}-{} of {} ({}%)", unit, first, last, count, last * 100 / count);
}

}  // namespace

void show_position(const PagerHandle& handle, detail::PagerState& state) {
  state.bottom.position_shown = true;
  state.bottom.count.reset();
  // A file's matches are counted only when the host asks for it: that reads all of the file.
  if (state.search.marking && state.search.pattern &&
      (!state.file || state.options.file_match_count)) {
    state.bottom.count.emplace().top =
        state.file ? state.file->top().line.start : top_line(content_of(handle), handle.scroll);
    count_matches(handle, state, kFirstSlice);
  }
}

bool counting(const PagerHandle& handle, const detail::PagerState& state) {
  return state.bottom.position_shown && state.bottom.count &&
         !state.bottom.count->done(count_end(handle, state));
}

bool count_matches(const PagerHandle& handle, detail::PagerState& state,
                   std::chrono::milliseconds budget) {
  if (!counting(handle, state)) return false;
  const auto deadline = Clock::now() + budget;
  if (state.file) {
    count_file_matches(state, deadline);
    return true;
  }
  MatchCount& count = *state.bottom.count;
  const ContentLines content = content_of(handle);
  const std::uint64_t lines = content.line_count();
  TextScratch scratch;
  do {
    const std::uint64_t end = std::min<std::uint64_t>(lines, count.next + kLinesPerLook);
    for (; count.next < end; ++count.next) {
      if (!line_matches(content, count.next, *state.search.pattern, scratch)) continue;
      ++count.total;
      if (count.next < count.top) ++count.before_top;
    }
  } while (!count.done(lines) && Clock::now() < deadline);
  return true;
}

void restart_count(detail::PagerState& state) {
  if (!state.bottom.count) return;
  const std::uint64_t top = state.bottom.count->top;
  state.bottom.count = MatchCount{.top = top};
}

std::string position_message(const PagerHandle& handle, const detail::PagerState& state,
                             std::uint16_t page_height) {
  const ContentLines content = content_of(handle);
  if (content.row_count() == 0) return "nothing to show";
  return where(content, handle.scroll, page_height) + match_count_text(handle, state);
}

std::string match_count_text(const PagerHandle& handle, const detail::PagerState& state) {
  if (!state.bottom.count) return {};
  const MatchCount& count = *state.bottom.count;
  const bool done = count.done(count_end(handle, state));
  const std::string_view more = done ? "" : "+";
  if (done && count.total == 0) return ", no matches";
  // Until a match at or below the top has been counted, no match can be named as the one on top.
  if (!done && (count.next < count.top || count.before_top == count.total)) {
    return fmt::format(", matches: {}+", count.total);
  }
  if (count.before_top == count.total && done) {
    return fmt::format(", past the last of {} matches", count.total);
  }
  return fmt::format(", match {} of {}{}", count.before_top + 1, count.total, more);
}

}  // namespace scrivel
