// SPDX-License-Identifier: MIT
// The process's own terminal behind `real_terminal`: output buffer, size and modes. The input
// reader and the signal policy have headers of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel::terminal {

// How long `run` waits for input at a time: an idle pager wakes 50 times a second.
inline constexpr std::chrono::milliseconds kInputSlice{20};

// How long a read that ends inside a sequence waits for the rest: a lone ESC is the Esc key only
// when no byte follows within this time. Over a slow link an arrow key's ESC and its "[B" can
// come in two reads, and without the wait the first would quit the pager.
inline constexpr std::chrono::milliseconds kEscapeWait{50};

// The window size of the terminal the pager draws on (standard output), or of the controlling
// terminal when standard output is none. 0 by 0 (never set) becomes LINES and COLUMNS, else 24
// by 80; one 0 alone is passed through.
Result<TerminalSize> size();

// Output: one growable buffer over file descriptor 1, flushed in one write-all. Putting bytes
// cannot fail; `flush` empties the buffer, also when a write fails.
void put(std::string_view bytes);
Status flush();

// Raw mode as cfmakeraw makes it, on the controlling terminal `fd`. On remembers the attributes
// it replaces and does nothing while some are remembered; off puts them back and forgets them
// once that worked.
Status raw_mode_on(int fd);
Status raw_mode_off();
// Raw mode once more over the remembered attributes, which stay the ones to give back: after a
// stop that the pager did not see coming (SIGSTOP), a shell may have reset the terminal.
Status raw_mode_again();
bool raw_mode_remembered() noexcept;
// The controlling terminal raw mode is on, while it is; otherwise -1.
int raw_mode_descriptor() noexcept;
// Forgets what of the pager's state the terminal is still in, once nothing may give it back
// (run is returning, the controlling terminal closing).
void forget_pager_state() noexcept;

// Alternate screen, hidden cursor and no autowrap, flushed; and back, flushed.
Status enter_pager_screen();
Status leave_pager_screen();

// Whatever of the pager's state the terminal is in goes back in one step (raw mode off, cursor
// shown, main screen), written past the buffer. Async-signal-safe: for the ending signals, the
// exit hook and the fatal stop.
void give_back_before_exit() noexcept;

}  // namespace scrivel::terminal
