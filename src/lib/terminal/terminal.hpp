// SPDX-License-Identifier: MIT
// The process's own terminal behind `real_terminal`: output buffer, raw mode, size, input and
// signals. What a signal handler or a fatal stop must reach (the remembered attributes, whether
// the pager's screen is up, the self-pipe) is process-wide here, since a handler has no other way
// to get at it.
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

// Raw mode as cfmakeraw makes it, on the controlling terminal (standard input when it is a
// terminal, otherwise "/dev/tty"). On remembers the attributes it replaces and does nothing while
// some are remembered; off puts them back and forgets them once that worked.
Status raw_mode_on();
Status raw_mode_off();

// Alternate screen and hidden cursor, flushed. From here until `leave_pager_screen` succeeds,
// SIGTERM, SIGINT and SIGHUP give the terminal back before they end the process.
Status enter_pager_screen();
// Shown cursor and main screen, flushed.
Status leave_pager_screen();

// When the pager has the terminal in its state, puts it back (raw mode off, cursor shown, main
// screen, flushed); otherwise does nothing. For the fatal-stop path only.
void give_back_before_exit() noexcept;

// Sets the input reader up ahead of the first wait, so that a resize during the host's first
// refresh is not lost. A failure here is left for the first wait to report.
void prepare_input();

// Input: true when an event is ready within `timeout`, false when none came or the wait was
// interrupted. Fails with "Failed to initialize input reader" when the reader cannot be set up.
Result<bool> wait_for_input(std::chrono::milliseconds timeout);
// The next event, once `wait_for_input` said one is ready; it never waits itself. A resize carries
// the size queried at this moment, one event for however many SIGWINCH came since the last one.
Result<TerminalEvent> read_event();

}  // namespace scrivel::terminal
