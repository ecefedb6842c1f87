// SPDX-License-Identifier: MIT
// The search prompt in the bottom row: the pattern being typed, its editing, and how it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "key_table.hpp"
#include "scrivel/events.hpp"

namespace scrivel {

// The prompt while it is open: its direction, the pattern typed so far and the cursor (a byte
// offset at a character's start).
struct Prompt {
  bool backward = false;
  std::string text;
  std::size_t cursor = 0;
};

// Carries out one of the prompt's editing actions (Type among them) for `press`. Keys that edit
// nothing change nothing.
void edit_prompt(Prompt& prompt, Action action, KeyPress press);

// The bottom row's text for the prompt: "/" or "?", the pattern with its control characters as
// ^X, and the cursor as a character in reverse video; a pattern wider than `width` loses its
// start, so that the cursor stays in sight.
std::string prompt_row(const Prompt& prompt, std::uint16_t width);

}  // namespace scrivel
