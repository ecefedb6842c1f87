// SPDX-License-Identifier: MIT
// One run of the pager: the loop that takes each event from the queue, finds its action in the
// table of the mode the pager is in, and has the one dispatch carry it out.
#pragma once

#include <cstdint>

#include "event_queue.hpp"
#include "pager_state.hpp"
#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// The host's three callbacks as the loop calls them; each may be empty.
struct HostCallbacks {
  Pager::InitCallback& init;
  Pager::RefreshCallback& refresh;
  Pager::KeypressCallback& keypress;
};

enum class Next : std::uint8_t { Wait, Quit };

// What the actions of one run act on: the handle and the state behind it, its terminal, the
// events not yet served, and the host's callbacks.
class Loop {
 public:
  Loop(PagerHandle& handle, HostCallbacks host);

  PagerHandle& handle;
  detail::PagerState& state;
  Terminal& terminal;
  EventQueue events;

  // The host's callbacks. After each the content may be other lines: the marks drawn for the
  // last screen no longer hold, and after a refresh the match count starts again.
  void init();
  void refresh();
  void hand_over(KeyPress press);

  // The whole screen drawn again.
  Result<Next> redrawn();
  // The same, unless the host asked to quit in its last callback.
  Result<Next> redrawn_unless_quit();
  // Only the bottom row drawn again.
  Status redraw_bottom_row();

  // Asked during a long search: Control+C or Esc, wherever it comes among the events waiting,
  // ends it; every other event typed meanwhile waits for its end.
  SearchStop search_stop();

 private:
  HostCallbacks host_;
};

// Serves one run on a terminal that `run` has opened: takes its screen and raw mode, serves
// events until a quit or an error, and gives the terminal back. True when it ended by its
// failure path, whose report is then on standard error.
bool serve(PagerHandle& handle, HostCallbacks host);

// Raw mode off and the screen back: every way out of a run goes through here.
Status give_back(Terminal& terminal);

// The failure report on standard error.
void report_failure(const Error& error);

}  // namespace scrivel
