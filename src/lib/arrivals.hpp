// SPDX-License-Identifier: MIT
// What the loop does between events: the host's watches, posted tasks and timers, a slice of
// the content that arrives, and the screens and progress rows that are due for them.
#pragma once

#include <chrono>

#include "run.hpp"
#include "scrivel/error.hpp"

namespace scrivel {

// The descriptors the next wait watches beside the terminal, into `run.poll_entries`.
void prepare_wait(Run& run);
// How long the next wait may last, at most `longest`: until the next timer, the next frame of a
// screen that lines changed, the next progress row, the first screen's time-out.
std::chrono::milliseconds wait_time(const Run& run, std::chrono::milliseconds longest);

// After a wait that brought no event: runs what is ready (watches, tasks, timers), takes a slice
// of content, and draws what is due. Quit when a task asked to.
Result<Next> serve_arrivals(Run& run);

// The progress row's words, asked afresh once they are due (or at once with `now`): none
// while no input comes or the view follows the end. True when they changed.
bool update_progress(Run& run, bool now);
// Before a whole screen is drawn: the progress row's words as of now, if it is shown, so that
// the row needs no drawing of its own until its next turn; while progress_after holds it back,
// its first turn comes no sooner than a turn after this screen.
void update_progress_for_screen(Run& run);

}  // namespace scrivel
