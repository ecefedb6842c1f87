// SPDX-License-Identifier: MIT
// The pager's loop: take the terminal, serve each event as the mode's table says and what arrives
// between events, give the terminal back.
#include "loop.hpp"

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include "actions.hpp"
#include "arrivals.hpp"
#include "bottom_row.hpp"
#include "key_table.hpp"
#include "position.hpp"
#include "screen_choice.hpp"
#include "scrolling.hpp"

namespace scrivel {
namespace {

// How long the loop waits for an event at a time: an idle pager wakes 50 times a second.
constexpr std::chrono::milliseconds kInputSlice{20};
// How long a slice of the match count may take between two looks for events.
constexpr std::chrono::milliseconds kCountSlice{20};
// The lines one turn of the wheel scrolls.
constexpr std::uint64_t kWheelLines = 3;
// The buttons an SGR report gives the wheel.
constexpr std::uint8_t kWheelUp = 64;
constexpr std::uint8_t kWheelDown = 65;

// The pager's screen waits for content that arrives, and for the choice between paging and
// printing it, when there is either.
bool waits_for_first_screen(const Run& run) {
  return streaming(run.state.streams) || run.state.options.quit_if_one_screen;
}

Status start(Run& run) {
  close_what_is_open(run.state);
  attach_feed(run.state.streams);
  if (waits_for_first_screen(run)) {
    // Raw mode at once, so that Control+C can stop a slow input before anything is shown.
    if (auto s = run.terminal.raw_mode_on(); !s) return s;
    run.init();
    run.refresh();
    return {};
  }
  if (auto s = open_screen(run); !s) return s;
  if (auto s = run.terminal.raw_mode_on(); !s) return s;
  run.init();
  run.refresh();
  if (auto drawn = run.redrawn(); !drawn) return fail(drawn.error());
  return {};
}

// A key press goes by the table of the mode the pager is in; on the page every key but an
// unbound one and a digit of a count first takes the bottom row's message and position away.
// The count typed before a key goes to that key, whatever it does with it; Esc only drops it.
// A count of 0 is none.
Result<Next> serve_key(Run& run, KeyPress press) {
  const Mode mode = mode_of(run.state);
  const Action action = action_in(mode, press, run.state.options);
  std::optional<std::uint64_t> count;
  if (action != Action::CountDigit) count = std::exchange(run.state.count, std::nullopt);
  if (count && press.key == Key::Esc) return Next::Wait;
  if (count == 0u) count.reset();
  run.bottom_before_key = run.state.bottom;
  if (mode == Mode::Page && action != Action::Ignore && action != Action::CountDigit) {
    clear_bottom_row(run.state.bottom);
  }
  return perform(run, mode, action, press, count);
}

// With the wheel on, a turn of it on the page scrolls as three lines' keys would.
Result<Next> serve_mouse(Run& run, const MouseEvent& mouse) {
  if (!run.state.options.mouse_wheel || mode_of(run.state) != Mode::Page) return Next::Wait;
  if (mouse.action != MouseAction::Press) return Next::Wait;
  if (mouse.button != kWheelUp && mouse.button != kWheelDown) return Next::Wait;
  clear_bottom_row(run.state.bottom);
  const std::uint64_t before = run.handle.scroll;
  const Action action = mouse.button == kWheelUp ? Action::LineUp : Action::LineDown;
  for (std::uint64_t i = 0; i < kWheelLines; ++i) {
    if (auto s = scroll(run.handle, action, run.terminal); !s) return fail(s.error());
  }
  follow_after_move(run.state.follow, before, run.handle.scroll, false);
  return run.redrawn();
}

Result<Next> serve_terminal_event(Run& run, const TerminalEvent& event) {
  if (const auto* press = std::get_if<KeyPress>(&event)) return serve_key(run, *press);
  if (std::holds_alternative<Resize>(event)) {
    run.refresh();
    return run.redrawn_unless_quit();
  }
  return serve_mouse(run, std::get<MouseEvent>(event));
}

// Leaving by a quit: on the main screen the last page is drawn once more without the bottom
// row's words, and the cursor goes below it.
Status leave(Run& run) {
  if (run.screen_open && run.state.options.main_screen) {
    close_what_is_open(run.state);
    run.state.bottom.progress.clear();
    if (auto drawn = run.redrawn(); !drawn) return fail(drawn.error());
    if (auto s = put_cursor_below_page(run); !s) return s;
  }
  return give_back(run);
}

}  // namespace

bool serve(PagerHandle& handle, HostCallbacks host) {
  Run run(handle, host);
  const auto failure_path = [&run](const Error& e) {
    (void)give_back(run);
    report_failure(e);
    return true;
  };
  const auto quit_path = [&]() {
    if (auto left = leave(run); !left) return failure_path(left.error());
    return false;
  };

  if (auto started = start(run); !started) return failure_path(started.error());
  for (;;) {
    if (!run.screen_open) {
      const auto opened = open_first_screen_when_due(run);
      if (!opened) return failure_path(opened.error());
      if (*opened == Next::Quit) return quit_path();
    }
    // A count of matches goes on between events, and the bottom row shows how far it got.
    const bool busy = counting(handle, run.state);
    prepare_wait(run);
    const auto timeout = busy ? std::chrono::milliseconds(0) : wait_time(run, kInputSlice);
    auto event = run.events.wait(timeout, run.poll_entries);
    if (!event) return failure_path(event.error());
    Result<Next> next = Next::Wait;
    if (*event) {
      next = std::visit(
          [&run](const TerminalEvent& input) { return serve_terminal_event(run, input); }, **event);
    } else {
      next = serve_arrivals(run);
      if (next && *next == Next::Wait && busy && count_matches(handle, run.state, kCountSlice)) {
        if (auto s = run.redraw_bottom_row(); !s) return failure_path(s.error());
      }
    }
    if (!next) return failure_path(next.error());
    if (*next == Next::Quit) return quit_path();
  }
}

}  // namespace scrivel
