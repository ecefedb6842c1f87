// SPDX-License-Identifier: MIT
// The pager's loop: take the terminal, serve each event as the mode's table says, give it back.
#include "loop.hpp"

#include <unistd.h>

#include <chrono>
#include <string>
#include <variant>

#include "actions.hpp"
#include "bottom_row.hpp"
#include "key_table.hpp"
#include "position.hpp"
#include "screen.hpp"
#include "tty/system_calls.hpp"

namespace scrivel {
namespace {

using Clock = std::chrono::steady_clock;

// A failed run's report opens with this text, documented in scrivel(3) for hosts that look for
// it; it is fixed, not this file's real path and line, so that editing the code cannot move it.
constexpr std::string_view kFailureReportPrefix = "[src/lib:200] &e = ";

// How long the loop waits for an event at a time: an idle pager wakes 50 times a second.
constexpr std::chrono::milliseconds kInputSlice{20};
// How long a slice of the match count may take between two looks for events.
constexpr std::chrono::milliseconds kCountSlice{20};
// How long a search goes on between two looks at the input.
constexpr std::chrono::milliseconds kSearchLook{50};

// The keys that end a search that takes long, whatever other modifiers come with them.
bool stops_a_search(const LoopEvent& event) {
  const KeyPress* press = key_of(event);
  if (press == nullptr) return false;
  return press->key == Key::Esc ||
         (press->key.is_character(U'c') && contains(press->modifiers, Modifiers::Control));
}

Status start(Loop& loop) {
  close_what_is_open(loop.state);
  if (auto s = loop.terminal.enter_screen(); !s) return s;
  if (auto s = loop.terminal.raw_mode_on(); !s) return s;
  loop.init();
  loop.refresh();
  if (auto drawn = loop.redrawn(); !drawn) return fail(drawn.error());
  return {};
}

// A key press goes by the table of the mode the pager is in; on the page every key but an
// unbound one first takes the bottom row's message and position away.
Result<Next> serve_key(Loop& loop, KeyPress press) {
  const Mode mode = mode_of(loop.state);
  const Action action = action_in(mode, press, loop.state.options);
  if (mode == Mode::Page && action != Action::Ignore) clear_bottom_row(loop.state.bottom);
  return perform(loop, mode, action, press);
}

Result<Next> serve_terminal_event(Loop& loop, const TerminalEvent& event) {
  if (const auto* press = std::get_if<KeyPress>(&event)) return serve_key(loop, *press);
  if (std::holds_alternative<Resize>(event)) {
    loop.refresh();
    return loop.redrawn_unless_quit();
  }
  return Next::Wait;  // mouse events are not the pager's
}

}  // namespace

Loop::Loop(PagerHandle& pager_handle, HostCallbacks host)
    : handle(pager_handle),
      state(detail::state_of(pager_handle)),
      terminal(terminal_of(pager_handle)),
      events(terminal),
      host_(host) {}

void Loop::init() {
  if (host_.init) host_.init(handle);
  state.search.marks.forget();
}

void Loop::refresh() {
  if (host_.refresh) host_.refresh(handle);
  state.search.marks.forget();
  restart_count(state);
}

void Loop::hand_over(KeyPress press) {
  if (host_.keypress) host_.keypress(handle, press);
  state.search.marks.forget();
}

Result<Next> Loop::redrawn() {
  if (auto s = draw_screen(handle, terminal, state.screen); !s) return fail(s.error());
  return Next::Wait;
}

Result<Next> Loop::redrawn_unless_quit() {
  if (handle.quit_requested) return Next::Quit;
  return redrawn();
}

Status Loop::redraw_bottom_row() {
  return draw_bottom_row(handle, terminal, state.screen);
}

SearchStop Loop::search_stop() {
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

bool serve(PagerHandle& handle, HostCallbacks host) {
  Loop loop(handle, host);
  const auto failure_path = [&loop](const Error& e) {
    (void)give_back(loop.terminal);
    report_failure(e);
    return true;
  };

  if (auto started = start(loop); !started) return failure_path(started.error());
  for (;;) {
    // A count of matches goes on between events, and the bottom row shows how far it got.
    const bool busy = counting(handle, loop.state);
    auto event = loop.events.wait(busy ? std::chrono::milliseconds(0) : kInputSlice);
    if (!event) return failure_path(event.error());
    if (!*event) {
      if (busy && count_matches(handle, loop.state, kCountSlice)) {
        if (auto s = loop.redraw_bottom_row(); !s) return failure_path(s.error());
      }
      continue;
    }
    const auto next = std::visit(
        [&loop](const TerminalEvent& input) { return serve_terminal_event(loop, input); }, **event);
    if (!next) return failure_path(next.error());
    if (*next == Next::Quit) {
      if (auto cleaned = give_back(loop.terminal); !cleaned) return failure_path(cleaned.error());
      return false;
    }
  }
}

}  // namespace scrivel
