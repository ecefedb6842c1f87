// SPDX-License-Identifier: MIT
// The terminal's modes in the pager's state and back: raw mode, the pager's screen, and giving
// both back in one step when the process is about to end.
#pragma once

#include "scrivel/error.hpp"
#include "scrivel/terminal.hpp"
#include "tty/output.hpp"

namespace scrivel::tty {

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

// Alternate screen (or the main one), hidden cursor, no autowrap and perhaps mouse reporting,
// through `output` and flushed; and back to what was before. The modes are remembered, so that
// taking the screen again after a stop takes the same.
Status enter_pager_screen(Output& output, ScreenModes modes);
Status enter_pager_screen_again(Output& output);
Status leave_pager_screen(Output& output);
// Whether the terminal is in the pager's screen now (not before it was entered, nor during a
// stop).
bool pager_screen_taken() noexcept;

// Whatever of the pager's state the terminal is in goes back in one step (raw mode off, cursor
// shown, main screen), written past every record's buffer. Async-signal-safe: for the ending
// signals, the exit hook and the fatal stop, which reach the pager through the process-wide note
// of what it took.
void give_back_before_exit() noexcept;

}  // namespace scrivel::tty
