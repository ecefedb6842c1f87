// SPDX-License-Identifier: MIT
// The pager's own keys: which key press does what, and the scrolling they do.
#pragma once

#include <cstdint>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

enum class Binding : std::uint8_t {
  LineDown,
  LineUp,
  Top,
  Bottom,
  PageUp,
  PageDown,
  Quit,
  Forward,  // not the pager's: handed to on_keypress
  // Turned on by the pager's options.
  HalfPageDown,
  HalfPageUp,
  ColumnsLeft,
  ColumnsRight,
  Redraw,
  Suspend,
  SearchForward,
  SearchBackward,
  NextMatch,
  PreviousMatch,
  Position,
  Help,
};

// What `press` does; with `options`, the keys they turn on count too.
Binding binding_of(KeyPress press, const PagerOptions* options = nullptr);

// The largest position the downward keys give: lines - page height, or 0 when the lines fit.
std::uint64_t bottom_limit(std::uint64_t lines, std::uint16_t page_height);

// Moves the scroll position (or, sideways, the column) as `binding` says, for one of the scroll
// bindings. Every downward move
// and each page key queries the size of `terminal` afresh; a failed query leaves the position as
// it was.
Status scroll(PagerHandle& handle, Binding binding, Terminal& terminal);

}  // namespace scrivel
