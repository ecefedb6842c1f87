// SPDX-License-Identifier: MIT
// The position message for every place the page can be, and its count of matches in slices.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "memory_file.hpp"
#include "pager_state.hpp"
#include "position.hpp"
#include "scrivel/pager.hpp"

namespace {

using scrivel::PagerHandle;
using scrivel::detail::PagerState;

PagerHandle lines(int count) {
  PagerHandle handle;
  for (int i = 0; i < count; ++i) handle.append("L" + std::to_string(i));
  return handle;
}

TEST(PositionMessage, SaysTheRowsOnScreenOfHowManyAndHowFarDown) {
  const struct {
    int lines;
    std::uint64_t top;
    std::uint16_t page;
    const char* message;
  } cases[] = {
      {1000, 66, 22, "rows 67-88 of 1000 (8%)"},
      {10, 0, 22, "rows 1-10 of 10 (all)"},
      {1000, 1000, 22, "past the end (1000 rows)"},
      {1000, 5000, 22, "past the end (1000 rows)"},
      {1000, 990, 22, "rows 991-1000 of 1000 (100%)"},
      {1000, 0, 22, "rows 1-22 of 1000 (2%)"},
      {10, 3, 22, "rows 4-10 of 10 (100%)"},
      {10, 0, 0, "rows 1-1 of 10 (10%)"},
      {0, 0, 22, "nothing to show"},
      {0, 7, 22, "nothing to show"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    PagerHandle handle = lines(c.lines);
    handle.scroll = c.top;
    const PagerState state;
    EXPECT_EQ(scrivel::position_message(handle, state, c.page), c.message);
  }
}

TEST(PositionMessage, CountsTheMatchesInSlicesAndSaysHowFarItGot) {
  PagerHandle handle = lines(100000);  // L7, L70 to L79, and so on: 11,111 lines match
  handle.scroll = 50;
  PagerState state;
  state.search.pattern = std::move(*scrivel::Pattern::compile("^L7"));
  state.search.marking = true;
  state.bottom.position_shown = true;
  state.bottom.count.emplace().top = handle.scroll;
  // Nothing counted yet; one slice, the first 16 lines; slices to the first 4,096 lines; then
  // slices to the end.
  EXPECT_EQ(scrivel::position_message(handle, state, 20), "rows 51-70 of 100000 (0%), matches: 0+");
  ASSERT_TRUE(scrivel::count_matches(handle, state, std::chrono::milliseconds(0)));
  EXPECT_EQ(scrivel::position_message(handle, state, 20), "rows 51-70 of 100000 (0%), matches: 1+");
  while (state.bottom.count->next < 4096) {
    ASSERT_TRUE(scrivel::count_matches(handle, state, std::chrono::milliseconds(0)));
  }
  EXPECT_EQ(scrivel::position_message(handle, state, 20),
            "rows 51-70 of 100000 (0%), match 2 of 111+");
  while (scrivel::counting(handle, state)) {
    scrivel::count_matches(handle, state, std::chrono::milliseconds(1));
  }
  EXPECT_EQ(scrivel::position_message(handle, state, 20),
            "rows 51-70 of 100000 (0%), match 2 of 11111");
  EXPECT_FALSE(scrivel::count_matches(handle, state, std::chrono::milliseconds(1)));
}

// Until the count has found a match at or below the top line, it cannot say which match is on
// top: it says how many it has found so far.
TEST(PositionMessage, NeverNamesAMatchAboveTheCountSoFar) {
  PagerHandle handle = lines(100000);  // L7 and L99999 match
  handle.scroll = 50;
  PagerState state;
  state.search.pattern = std::move(*scrivel::Pattern::compile("^L(7|99999)$"));
  state.search.marking = true;
  state.bottom.position_shown = true;
  state.bottom.count.emplace().top = handle.scroll;
  std::vector<std::string> messages;
  while (scrivel::counting(handle, state)) {
    scrivel::count_matches(handle, state, std::chrono::milliseconds(0));
    const std::string message = scrivel::position_message(handle, state, 20);
    if (messages.empty() || messages.back() != message) messages.push_back(message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"rows 51-70 of 100000 (0%), matches: 1+",
                                                "rows 51-70 of 100000 (0%), match 2 of 2"}));

  // A top with no match counted above it: nothing found yet is no match one.
  handle.scroll = 0;
  state.bottom.count = scrivel::MatchCount{.top = 0};
  state.search.pattern = std::move(*scrivel::Pattern::compile("^L99999$"));
  ASSERT_TRUE(scrivel::count_matches(handle, state, std::chrono::milliseconds(0)));
  EXPECT_EQ(scrivel::position_message(handle, state, 20), "rows 1-20 of 100000 (0%), matches: 0+");
}

// A paged file's matches are counted only with the option that asks for it, and by the file's
// bytes: a stretch of it at a time, on several threads, its lines matched in their display form.
TEST(PositionMessage, APagedFileCountsItsMatchesOnlyWhenAskedAndLosesNoneBetweenSlices) {
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "L" + std::to_string(i) + "\n";
  const auto file = scrivel::testing::memory_file(text);
  ASSERT_TRUE(file);
  PagerHandle handle;
  // L7, L70 to L79 and so on up to L70000 to L79999: 11,111 lines; shown with a mark before
  // each line, which the count matches as the search does.
  const scrivel::SharedDisplayLine marked = [](std::string_view line, std::string& scratch) {
    scratch = "#";
    scratch += line;
    return std::string_view(scratch);
  };
  ASSERT_TRUE(handle.page_file_searched_as_shown(::dup(file.get()), marked));
  PagerState& state = scrivel::detail::state_of(handle);
  state.search.pattern = std::move(*scrivel::Pattern::compile("^#L7"));
  state.search.marking = true;
  scrivel::show_position(handle, state);
  EXPECT_FALSE(state.bottom.count.has_value()) << "not asked for";

  state.options.file_match_count = true;
  handle.set_file_line(100);
  scrivel::show_position(handle, state);
  ASSERT_TRUE(state.bottom.count.has_value());
  // The first slice counts a stretch of at least a megabyte a thread: none of it is lost when
  // the next goes on from its end.
  std::vector<std::string> messages;
  for (int slices = 0; scrivel::counting(handle, state) && slices < 1000; ++slices) {
    const std::string message = scrivel::match_count_text(handle, state);
    if (messages.empty() || messages.back() != message) messages.push_back(message);
    scrivel::count_matches(handle, state, std::chrono::milliseconds(0));
  }
  messages.push_back(scrivel::match_count_text(handle, state));
  EXPECT_EQ(messages.back(), ", match 12 of 11111") << "L7 and L70 to L79 are above line 100";
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_TRUE(messages[i].ends_with("+")) << messages[i];
  }
  EXPECT_EQ(state.bottom.count->next, text.size());
}

}  // namespace
