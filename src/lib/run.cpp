// SPDX-License-Identifier: MIT
// What every action of a run does with it: call the host, draw, stop a long search, give the
// terminal back, report a failure.
#include "run.hpp"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "places.hpp"
#include "position.hpp"
#include "screen.hpp"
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
  const std::optional<Place> kept = place_to_keep(handle, state);
  if (host_.refresh) host_.refresh(handle);
  if (kept) keep_place(handle, state, *kept, terminal);
  state.search.marks.forget();
  restart_count(state);
}

void Run::hand_over(KeyPress press) {
  if (host_.keypress) host_.keypress(handle, press);
  state.search.marks.forget();
}

Result<Next> Run::redrawn() {
  if (auto s = draw_screen(handle, terminal, state.screen); !s) return fail(s.error());
  return Next::Wait;
}

Result<Next> Run::redrawn_unless_quit() {
  if (handle.quit_requested) return Next::Quit;
  return redrawn();
}

Status Run::redraw_bottom_row() {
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

void report_failure(const Error& error) {
  tty::write_unbuffered(STDERR_FILENO,
                        std::string(kFailureReportPrefix) + render_multiline(error) + "\n");
}

}  // namespace scrivel
