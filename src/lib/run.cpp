// SPDX-License-Identifier: MIT
// What every action of a run does with it: call the host, draw, stop a long search, give the
// terminal back, report a failure.
#include "run.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>

#include "arrivals.hpp"
#include "file_actions.hpp"
#include "file_filtering.hpp"
#include "places.hpp"
#include "position.hpp"
#include "progress.hpp"
#include "screen.hpp"
#include "scrolling.hpp"
#include "tty/system_calls.hpp"

namespace scrivel {
namespace {

using Clock = std::chrono::steady_clock;

// A failed run's report opens with this text, documented in scrivel(3) for hosts that look for
// it; it is fixed, not this file's real path and line, so that editing the code cannot move it.
constexpr std::string_view kFailureReportPrefix = "[src/lib:200] &e = ";

// How long a search goes on between two looks at the input.
constexpr std::chrono::milliseconds kSearchLook{50};

// The keys that end a search that takes long, whatever other modifiers come with them.
bool stops_a_search(const LoopEvent& event) {
  const KeyPress* press = key_of(event);
  if (press == nullptr) return false;
  return press->key == Key::Esc ||
         (press->key.is_character(U'c') && contains(press->modifiers, Modifiers::Control));
}

}  // namespace

Run::Run(PagerHandle& pager_handle, HostCallbacks host)
    : handle(pager_handle),
      state(detail::state_of(pager_handle)),
      terminal(terminal_of(pager_handle)),
      events(terminal),
      host_(host) {}

void Run::init() {
  if (host_.init) host_.init(handle);
  state.search.marks.forget();
}

void Run::refresh() {
  state.drawn.valid = false;
  const std::optional<Place> kept = place_to_keep(handle, state);
  if (host_.refresh) host_.refresh(handle);
  if (kept) keep_place(handle, state, *kept, terminal);
  if (state.file) settle_file_top(handle, state, terminal);
  state.search.marks.forget();
  restart_count(state);
}

bool Run::hand_over(KeyPress press) {
  state.nothing_changed = false;
  // The host may write to the terminal, or give it to another program, in its callback.
  state.drawn.valid = false;
  if (host_.keypress) host_.keypress(handle, press);
  if (state.nothing_changed) return false;
  state.search.marks.forget();
  return true;
}

bool Run::run_task(LoopTask& task) {
  state.nothing_changed = false;
  if (task) task(handle);
  if (state.nothing_changed) return false;
  state.search.marks.forget();
  restart_count(state);
  pacing.dirty = true;
  return true;
}

std::string Run::progress_text() {
  const Progress progress = progress_of(state.streams, handle.buffer);
  if (host_.progress) return host_.progress(progress);
  return default_progress_text(progress);
}

void Run::report_view_change(TerminalSize size) {
  if (!host_.view_change) return;
  const View now{handle.scroll, handle.column, size};
  if (reported_ && *reported_ != now) host_.view_change(handle);
  reported_ = View{handle.scroll, handle.column, size};
}

Result<Next> Run::redrawn() {
  if (!screen_open) {
    pacing.dirty = true;
    return Next::Wait;
  }
  if (state.file) {
    const bool following = state.follow == Follow::On;
    if (auto s = bring_filter_up_to_date(*this, following); !s) return fail(s.error());
    if (following) {
      if (auto s = file_to_last_page(handle, state, terminal); !s) return fail(s.error());
      // What that look at the file's size found is filtered before the screen too.
      const FileView& view = *state.file;
      if (view.filter && !view.filter->complete(view.lines().size())) {
        if (auto s = bring_filter_up_to_date(*this); !s) return fail(s.error());
        if (auto s = file_to_last_page(handle, state, terminal); !s) return fail(s.error());
      }
    }
    number_file_top(handle, state, terminal, search_stop(),
                    [this](unsigned percent) { show_count(percent); });
  }
  // Only a pager that follows, streams, pages a file or tells of its view asks the size before
  // the screen does: one that does none of it makes the queries it always made.
  if (state.follow == Follow::On || host_.view_change || streaming(state.streams) || state.file) {
    const auto size = terminal.size();
    if (!size) return fail(size.error());
    drawn_size = *size;
    if (state.follow == Follow::On && !state.file) {
      handle.scroll = bottom_limit(handle.buffer.size(), page_height(size->rows, handle));
    }
    report_view_change(*size);
    update_progress_for_screen(*this);
    if (auto s = draw_screen(handle, terminal, state.screen, *size); !s) return fail(s.error());
  } else if (auto s = draw_screen(handle, terminal, state.screen); !s) {
    return fail(s.error());
  }
  pacing.drawn(Clock::now());
  return Next::Wait;
}

void Run::show_count(unsigned percent) {
  std::string& shown = state.bottom.progress;
  shown = fmt::format("Counting lines: {}%", percent);
  // The bottom row alone shows it while the page waits for the count; a failed write shows
  // again at the screen drawn after the count.
  (void)draw_bottom_row(handle, terminal, state.screen);
  shown.clear();
}

Result<Next> Run::redrawn_unless_quit() {
  if (handle.quit_requested) return Next::Quit;
  return redrawn();
}

Status Run::redraw_bottom_row() {
  if (!screen_open) return {};
  return draw_bottom_row(handle, terminal, state.screen);
}

SearchStop Run::search_stop() {
  return [this, next_look = Clock::now() + kSearchLook]() mutable {
    const auto now = Clock::now();
    if (now < next_look) return false;
    next_look = now + kSearchLook;
    (void)events.take_ready();
    return events.take_first(stops_a_search);
  };
}

Status give_back(Terminal& terminal) {
  if (auto off = terminal.raw_mode_off(); !off) return off;
  return terminal.leave_screen();
}

Status give_back(Run& run) {
  run.state.drawn.valid = false;
  if (!run.screen_open) return run.terminal.raw_mode_off();
  return give_back(run.terminal);
}

void report_failure(const Error& error) {
  tty::write_unbuffered(STDERR_FILENO,
                        std::string(kFailureReportPrefix) + render_multiline(error) + "\n");
}

}  // namespace scrivel
