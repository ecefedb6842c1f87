// SPDX-License-Identifier: MIT
// A screen that is the last one with its content rows moved by one, drawn by scrolling the
// terminal's rows between header and footer and writing the one row that comes in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scrivel/terminal.hpp"

namespace scrivel {

// The bytes of the screen the terminal shows, as `draw_screen` wrote them after its erase.
struct DrawnScreen {
  std::string bytes;
  TerminalSize size;
  // False once anything else may have written over the terminal: a resize, the screen taken
  // again, Ctrl-L, a key the host served, a suspend.
  bool valid = false;
};

// The content rows of a screen: `page` rows from row `first` (0-based).
struct ContentRows {
  std::uint16_t first = 0;
  std::uint16_t page = 0;
};

// The bytes that turn `last` into `screen` (the bytes of a screen of `size` as `draw_screen`
// makes them), when the two differ in that every content row moved up or down by one and the
// bottom row may say something else: a scroll region over the content rows, one index or
// reverse index, the row that came in, and the bottom row written again. Nothing when the
// screens differ in any other way, or when a row's video attributes or an escape sequence other
// than SGR could carry into the rows after it, so that a row would show otherwise than where the
// whole screen is written.
std::optional<std::string> scrolled_screen(const DrawnScreen& last, std::string_view screen,
                                           TerminalSize size, ContentRows content);

}  // namespace scrivel
