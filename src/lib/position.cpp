// SPDX-License-Identifier: MIT
// The position message, and the match count behind it made in slices.
#include "position.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace scrivel {
namespace {

using Clock = std::chrono::steady_clock;

// How many lines are matched between two looks at the clock: few, as one line can cost the
// matcher its whole match limit.
constexpr std::uint64_t kLinesPerLook = 16;
// The count made at once when the message comes up; the rest goes in slices between keys.
constexpr std::chrono::milliseconds kFirstSlice{20};

}  // namespace

void show_position(const PagerHandle& handle, detail::PagerState& state) {
  state.bottom.position_shown = true;
  state.bottom.count.reset();
  if (state.search.marking && state.search.pattern) {
    state.bottom.count.emplace().top = handle.scroll;
    count_matches(handle, state, kFirstSlice);
  }
}

bool counting(const PagerHandle& handle, const detail::PagerState& state) {
  return state.bottom.position_shown && state.bottom.count &&
         !state.bottom.count->done(handle.buffer);
}

bool count_matches(const PagerHandle& handle, detail::PagerState& state,
                   std::chrono::milliseconds budget) {
  if (!counting(handle, state)) return false;
  MatchCount& count = *state.bottom.count;
  const Lines& lines = handle.buffer;
  const auto deadline = Clock::now() + budget;
  do {
    const std::uint64_t end = std::min<std::uint64_t>(lines.size(), count.next + kLinesPerLook);
    for (; count.next < end; ++count.next) {
      if (!state.search.pattern->matches(lines[count.next])) continue;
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
  const std::uint64_t lines = handle.buffer.size();
  const std::uint64_t top = handle.scroll;
  std::string text;
  if (lines == 0) return "nothing to show";
  if (top >= lines) {
    text = fmt::format("past the end ({} rows)", lines);
  } else {
    const std::uint64_t last = std::max(top + 1, std::min(top + page_height, lines));
    if (top == 0 && last == lines) {
      text = fmt::format("rows 1-{} of {} (all)", lines, lines);
    } else {
      text = fmt::format("rows {}-{} of {} ({}%)", top + 1, last, lines, last * 100 / lines);
    }
  }
  if (!state.bottom.count) return text;
  const MatchCount& count = *state.bottom.count;
  const bool done = count.done(handle.buffer);
  const std::string_view more = done ? "" : "+";
  if (done && count.total == 0) return text + ", no matches";
  // Until a match at or below the top has been counted, no match can be named as the one on top.
  if (!done && (count.next < count.top || count.before_top == count.total)) {
    return fmt::format("{}, matches: {}+", text, count.total);
  }
  if (count.before_top == count.total && done) {
    return fmt::format("{}, past the last of {} matches", text, count.total);
  }
  return fmt::format("{}, match {} of {}{}", text, count.before_top + 1, count.total, more);
}

}  // namespace scrivel
