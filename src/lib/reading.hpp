// SPDX-License-Identifier: MIT
// What the pager's options turn on, and its state: the search prompt, the pattern in force and
// the message in the bottom row.
#pragma once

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
  // The drawing's scratch for one line's marks.
  std::vector<Mark> marks;
};

// The reading state of a handle, or none when no options were set.
Reading* reading_of(const PagerHandle& handle) noexcept;

// One key typed into the prompt. Keys that edit nothing are dropped: none reaches the host.
PromptStep edit_prompt(Prompt& prompt, KeyPress press);

// Writes the bottom row's prompt or message, if there is one, over row `row`.
void write_bottom_row(Terminal& terminal, const Reading& reading, std::uint16_t row,
                      std::uint16_t width);

// Searches for `text` (the last pattern when it is empty) from the line after the top one,
// wrapping round the content, and moves the top line to the match; the outcome of a search that
// does not simply move, and a bad pattern, become the bottom row's message.
void search(PagerHandle& handle, Reading& reading, std::string_view text, bool backward);

// The longest display width of the content lines on screen (`rows` of them from the top line).
std::uint64_t longest_line_on_screen(const PagerHandle& handle, std::uint16_t rows);

}  // namespace scrivel
