// SPDX-License-Identifier: MIT
// When and how the pager takes the screen: at once; once the first screen of arriving content
// has come; or not at all, when the content fits on one screen and is printed instead (less's
// -F). And how it leaves the main screen (less's -X).
#pragma once

#include "run.hpp"
#include "scrivel/error.hpp"

namespace scrivel {

// Takes the pager's screen with the modes the options ask for. On the main screen, what the
// terminal showed goes up into its scrollback first, so that drawing erases none of it.
Status open_screen(Run& run);

// Before the screen is open: takes it and draws the first screen once that is due (the content
// fills it, the input has ended, or it waited long enough), or prints the content and asks to
// quit when it fits on one screen and quit_if_one_screen is on. Wait while it is not due.
Result<Next> open_first_screen_when_due(Run& run);

// The content printed to the terminal as its rows would be drawn (header, content and footer
// lines, each cut at the width), with raw mode off: the pager's way out under -F.
Status print_one_screen(Run& run);

// The cursor on a line of its own below the last page, for what the shell writes next.
Status put_cursor_below_page(Run& run);

}  // namespace scrivel
