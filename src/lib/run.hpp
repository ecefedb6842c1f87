// SPDX-License-Identifier: MIT
// One run of the pager, as its actions see it: the handle and the state behind it, the terminal,
// the events not yet served, the host's callbacks, and what every action does with them.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "event_queue.hpp"
#include "pacing.hpp"
#include "pager_state.hpp"
#include "pattern.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

// The host's callbacks as the loop calls them; each may be empty.
struct HostCallbacks {
  Pager::InitCallback& init;
  Pager::RefreshCallback& refresh;
  Pager::KeypressCallback& keypress;
  Pager::ViewChangeCallback& view_change;
  Pager::ProgressCallback& progress;
};

enum class Next : std::uint8_t { Wait, Quit };

// Where the view stands, as `on_view_change` is told of it.
struct View {
  std::uint64_t scroll = 0;
  std::uint64_t column = 0;
  TerminalSize size;
  friend bool operator==(const View& a, const View& b) {
    return a.scroll == b.scroll && a.column == b.column && a.size.columns == b.size.columns &&
           a.size.rows == b.size.rows;
  }
};

// What the actions of a run act on.
class Run {
 public:
  Run(PagerHandle& handle, HostCallbacks host);

  PagerHandle& handle;
  detail::PagerState& state;
  Terminal& terminal;
  EventQueue events;
  Pacing pacing;
  // The pager's screen has been taken: until then nothing is drawn (content that arrives waits
  // for a full first screen, or for the choice that quit_if_one_screen makes).
  bool screen_open = false;
  // The size of the terminal when the screen was last drawn, for a pager that streams.
  TerminalSize drawn_size;
  // The poll entries of the last wait, beside the terminal's.
  std::vector<pollfd> poll_entries;
  // The bottom row before the key being served, so that a key whose host changed nothing
  // still has a message that came or went drawn.
  BottomRow bottom_before_key;

  // The host's callbacks. After each the content may be other lines: the marks drawn for the
  // last screen no longer hold, and after a refresh the match count starts again. With
  // keep_place, a refresh puts the place the top showed back on top. A key or a task after
  // which the host said nothing changed keeps them: false.
  void init();
  void refresh();
  bool hand_over(KeyPress press);
  bool run_task(LoopTask& task);
  std::string progress_text();

  // The whole screen drawn again, with the last page while following; before the screen is
  // open, noted for the first one.
  Result<Next> redrawn();
  // The same, unless the host asked to quit in its last callback.
  Result<Next> redrawn_unless_quit();
  // Only the bottom row drawn again.
  Status redraw_bottom_row();
  // The bottom row alone, saying how far a count of the file's lines has come.
  void show_count(unsigned percent);

  // Asked during a long search: Control+C or Esc, wherever it comes among the events waiting,
  // ends it; every other event typed meanwhile waits for its end.
  SearchStop search_stop();

 private:
  void report_view_change(TerminalSize size);

  HostCallbacks host_;
  std::optional<View> reported_;
};

// Raw mode off and the screen back, if it was taken: every way out of a run goes through here.
Status give_back(Run& run);
Status give_back(Terminal& terminal);

// The failure report on standard error.
void report_failure(const Error& error);

}  // namespace scrivel
