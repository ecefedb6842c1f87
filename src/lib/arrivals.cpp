// SPDX-License-Identifier: MIT
// Serving what arrives between events, and drawing for it no more often than is due.
#include "arrivals.hpp"

#include <algorithm>

#include "file_actions.hpp"
#include "lines_in_loop.hpp"
#include "position.hpp"
#include "screen.hpp"
#include "scrolling.hpp"
#include "streams.hpp"

namespace scrivel {
namespace {

using Clock = Pacing::Clock;

// The progress row is for input still coming after the host's wait for it (`progress_after`).
bool progress_would_show(const Run& run) {
  return run.screen_open && input_coming(run.state.streams) && run.state.follow != Follow::On;
}

Clock::time_point progress_from(const Run& run) {
  return run.pacing.began + run.state.options.progress_after;
}

bool progress_wanted(const Run& run) {
  return progress_would_show(run) && Clock::now() >= progress_from(run);
}

// Whether the bottom row shows the progress, nothing above it covering it.
bool progress_on_bottom_row(const detail::PagerState& state) {
  return !state.prompt && state.bottom.message.empty() && !state.bottom.position_shown &&
         !state.bottom.progress.empty();
}

// A slice of what the feed and the descriptor bring. The screen is drawn again for it only when
// a new line falls on the page or the view follows the end.
void take_content(Run& run) {
  PagerHandle& handle = run.handle;
  detail::PagerState& state = run.state;
  const std::uint64_t before = handle.buffer.size();
  const Arrivals arrivals = [&] {
    const detail::LinesInLoop in_loop(handle.buffer);
    return take_arrivals(state.streams, handle.buffer, run.poll_entries,
                         state.follow != Follow::Off);
  }();
  if (arrivals.truncated) {
    handle.scroll = 0;
    state.search.marks.forget();
    restart_count(state);
    run.pacing.dirty = true;
  }
  const std::uint64_t after = handle.buffer.size();
  if (after > before && !run.pacing.dirty && run.screen_open) {
    // The size the last screen was drawn at: a resize draws again, and notes the new one.
    const std::uint64_t top = handle.scroll;
    const std::uint16_t page = page_height(run.drawn_size.rows, handle);
    const bool on_page = top < after && (before <= top || before - top < page);
    if (on_page || state.follow == Follow::On) run.pacing.dirty = true;
  }
  if (!arrivals.message.empty()) {
    state.bottom.message = arrivals.message;
    run.pacing.dirty = true;
  }
  if (arrivals.ended) run.pacing.draw_at_once = true;
}

// The screen for what arrived, at most once a frame, at once for the last of it; else the
// progress row alone when its words changed.
Result<Next> draw_what_is_due(Run& run) {
  if (!run.screen_open) return Next::Wait;
  const bool progress_changed = update_progress(run, false);
  Pacing& pacing = run.pacing;
  const auto now = Clock::now();
  if (pacing.dirty && (pacing.draw_at_once || now >= pacing.last_draw + Pacing::kFrame)) {
    return run.redrawn();
  }
  pacing.draw_at_once = false;
  if (progress_changed && progress_on_bottom_row(run.state)) {
    if (auto s = run.redraw_bottom_row(); !s) return fail(s.error());
  }
  return Next::Wait;
}

}  // namespace

bool update_progress(Run& run, bool now) {
  std::string& shown = run.state.bottom.progress;
  if (!progress_wanted(run)) {
    if (shown.empty()) return false;
    // The row goes at once, and what was under it comes back.
    shown.clear();
    run.pacing.dirty = true;
    run.pacing.draw_at_once = true;
    return true;
  }
  const auto time = Clock::now();
  if (!now && time < run.pacing.last_progress + Pacing::kProgressEvery) return false;
  run.pacing.last_progress = time;
  std::string text = run.progress_text();
  if (text == shown) return false;
  if (text.empty()) run.pacing.dirty = true;
  shown = std::move(text);
  return true;
}

void update_progress_for_screen(Run& run) {
  if (progress_wanted(run)) {
    (void)update_progress(run, true);
  } else if (progress_would_show(run)) {
    // Held back by progress_after: the row's first turn is then due a whole turn after this
    // screen, or with the first screen drawn once it is due.
    run.pacing.last_progress = Clock::now();
  }
}

void prepare_wait(Run& run) {
  run.poll_entries.clear();
  add_poll_entries(run.state.streams, run.poll_entries);
  run.state.sources.add_poll_entries(run.poll_entries);
  if (std::optional<FileView>& file = run.state.file) {
    file->watch_entry = -1;
    if (file->watch && file->watch->descriptor() >= 0) {
      run.poll_entries.push_back({file->watch->descriptor(), POLLIN, 0});
      file->watch_entry = static_cast<int>(run.poll_entries.size() - 1);
    }
  }
}

std::chrono::milliseconds wait_time(const Run& run, std::chrono::milliseconds longest) {
  const auto now = Clock::now();
  auto until = now + longest;
  const auto sooner = [&until](Clock::time_point time) { until = std::min(until, time); };
  const Pacing& pacing = run.pacing;
  if (run.screen_open && pacing.dirty) {
    sooner(pacing.draw_at_once ? now : pacing.last_draw + Pacing::kFrame);
  }
  if (progress_would_show(run)) {
    sooner(std::max(progress_from(run), pacing.last_progress + Pacing::kProgressEvery));
  }
  if (!run.screen_open && !run.state.options.quit_if_one_screen &&
      input_coming(run.state.streams)) {
    sooner(pacing.began + Pacing::kFirstScreenWait);
  }
  if (const auto due = run.state.sources.next_due()) sooner(*due);
  if (const auto look = next_file_look(run.state.streams)) sooner(*look);
  if (run.state.file && run.state.file->watch) {
    if (const auto look = run.state.file->watch->next_look()) sooner(*look);
  }
  // A paged file is followed from its first look on, at the next turn of the loop.
  if (run.state.file && run.state.follow != Follow::Off && !run.state.file->watch) {
    return std::chrono::milliseconds(0);
  }
  if (holds_content(run.state.streams)) return std::chrono::milliseconds(0);
  if (until <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

Result<Next> serve_arrivals(Run& run) {
  bool task_ran = false;
  const auto run_task = [&run, &task_ran](LoopTask& task) {
    run.run_task(task);
    task_ran = true;
  };
  detail::PagerState& state = run.state;
  state.sources.run_ready(run.poll_entries, run_task);
  if (state.streams.feed) {
    for (LoopTask& task : state.streams.feed->queue.take_tasks()) run_task(task);
  }
  state.sources.run_due(Clock::now(), run_task);
  if (task_ran && run.handle.quit_requested) return Next::Quit;
  take_content(run);
  if (state.file && take_file_changes(run.handle, state, run.poll_entries)) {
    run.pacing.dirty = true;
    run.pacing.draw_at_once = true;
  }
  return draw_what_is_due(run);
}

}  // namespace scrivel
