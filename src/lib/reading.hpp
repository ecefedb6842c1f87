// SPDX-License-Identifier: MIT
// What the pager's options turn on, and its state: the search prompt, the pattern in force and
// the message in the bottom row.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line_cut.hpp"
#include "scrivel/pager.hpp"
#include "search.hpp"

namespace scrivel {

// The search prompt while it is open: its direction, the pattern typed so far and the cursor
// (a byte offset at a character's start).
struct Prompt {
  bool backward = false;
  std::string text;
  std::size_t cursor = 0;
};

// The count of the matching lines behind the position message, made in slices so that a key
// never waits for a long buffer: `next` is the first line not yet looked at.
struct MatchCount {
  std::uint64_t next = 0;
  std::uint64_t total = 0;
  std::uint64_t before_top = 0;  // of the lines counted, those above the top line
  std::uint64_t top = 0;
  bool done(const Lines& lines) const { return next >= lines.size(); }
};

enum class PromptStep : std::uint8_t { Editing, Cancelled, Confirmed };

struct Reading {
  PagerOptions options;
  // The last pattern searched for; its matches are marked while `marking` holds.
  std::optional<Pattern> pattern;
  bool marking = false;
  bool last_backward = false;
  std::optional<Prompt> prompt;
  // Shown in the bottom row until the next key.
  std::string message;
  // The position message is up, and with a pattern in force its count of matches.
  bool position_shown = false;
  std::optional<MatchCount> count;
  // The help page is up, from this entry of its list on.
  std::optional<std::uint64_t> help_top;
  // The drawing's scratch for one line's marks.
  std::vector<Mark> marks;
};

// The reading state of a handle, or none when no options were set.
Reading* reading_of(const PagerHandle& handle) noexcept;

// Closes the prompt and the help page and takes the bottom row's message and position away, as
// a run starts: whatever the last run ended with, a new one opens on the page. The pattern and
// its marks stay, as they stay over a refill.
void close_what_is_open(Reading& reading);

// One key typed into the prompt. Keys that edit nothing are dropped: none reaches the host.
PromptStep edit_prompt(Prompt& prompt, KeyPress press);

// Appends the bytes that put the bottom row's prompt, message or position, if there is one,
// over row `row`.
void append_bottom_row(std::string& out, const PagerHandle& handle, const Reading& reading,
                       std::uint16_t row, std::uint16_t width, std::uint16_t page_height);

// Searches for `text` (the last pattern when it is empty) from the line after the top one,
// wrapping round the content, and moves the top line to the match; the outcome of a search that
// does not simply move, and a bad pattern, become the bottom row's message. The direction a
// next-match key repeats is the prompt's to set, not this. A search that `stop` ends leaves the
// view where it was.
void search(PagerHandle& handle, Reading& reading, std::string_view text, bool backward,
            SearchStop stop = nullptr);

// Shows the position message, with its match count begun when a pattern is in force.
void show_position(const PagerHandle& handle, Reading& reading);
// Whether the match count has lines left to look at.
bool counting(const PagerHandle& handle, const Reading& reading);
// Counts on for about `budget`; true when it got further.
bool count_matches(const PagerHandle& handle, Reading& reading, std::chrono::milliseconds budget);
// Starts the count afresh, as after the host has refilled the content.
void restart_count(Reading& reading);
// "rows 67-88 of 1000 (8%)", with ", match 3 of 17" when a pattern is in force.
std::string position_message(const PagerHandle& handle, const Reading& reading,
                             std::uint16_t page_height);

// The help page's lines: every key the pager binds with the options, then the host's.
std::vector<std::string> help_lines(const PagerOptions& options, std::uint16_t columns);
// Moves the help page as a scroll key would, when it is longer than the page; false for a key
// that closes it.
bool scroll_help(Reading& reading, KeyPress press, std::size_t lines, std::uint16_t page_height);

// The longest display width of the content lines on screen (`rows` of them from the top line).
std::uint64_t longest_line_on_screen(const PagerHandle& handle, std::uint16_t rows);

}  // namespace scrivel
