// SPDX-License-Identifier: MIT
// Drawing one screen of the pager, and the page height that the drawing and the scroll keys share.
#pragma once

#include <cstdint>
#include <string>

#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// The content rows left between header and footer: rows - h - f, or 0 when they do not fit. The
// line counts h and f saturate at 65,535, so nothing wraps round however tall they are.
std::uint16_t page_height(std::uint16_t rows, const PagerHandle& handle);

// Erases the screen and writes header, content window and footer to `terminal`, flushing after
// the erase and at the end. The bytes after the erase are all made in `bytes` before the erase
// is written, so the terminal shows an erased screen only while they are written; `bytes` keeps
// its room from one screen to the next. A failed flush or size query ends it with that error.
// With scroll_in_place a screen that is the last one moved by a line is written as a scroll of
// it instead (screen_scroll.hpp).
Status draw_screen(const PagerHandle& handle, Terminal& terminal, std::string& bytes);
// The same at a size the caller has just asked.
Status draw_screen(const PagerHandle& handle, Terminal& terminal, std::string& bytes,
                   TerminalSize size);
// The same, for a caller that keeps no room between screens.
Status draw_screen(const PagerHandle& handle, Terminal& terminal);

// Writes only the bottom row again, as the whole screen would write it, and flushes: for what
// changes that row alone, such as a match count going on. A failed flush or size query ends it
// with that error.
Status draw_bottom_row(const PagerHandle& handle, Terminal& terminal, std::string& bytes);

}  // namespace scrivel
