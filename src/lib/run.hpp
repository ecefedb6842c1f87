// SPDX-License-Identifier: MIT
// One run of the pager, as its actions see it: the handle and the state behind it, the terminal,
// the events not yet served, the host's callbacks, and what every action does with them.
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

// What the actions of a run act on.
class Run {
 public:
  Run(PagerHandle& handle, HostCallbacks host);

  PagerHandle& handle;
  detail::PagerState& state;
  Terminal& terminal;
  EventQueue events;

  // The host's callbacks. After each the content may be other lines: the marks drawn for the
  // last screen no longer hold, and after a refresh the match count starts again. With
  // keep_place, a refresh puts the place the top showed back on top.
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

// Raw mode off and the screen back: every way out of a run goes through here.
Status give_back(Terminal& terminal);

// The failure report on standard error.
void report_failure(const Error& error);

}  // namespace scrivel
