// SPDX-License-Identifier: MIT
// The pager's loop: take the terminal, serve each event as the mode's table says, give it back.
#include "loop.hpp"

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include "actions.hpp"
#include "bottom_row.hpp"
#include "key_table.hpp"
#include "position.hpp"

namespace scrivel {
namespace {

// How long the loop waits for an event at a time: an idle pager wakes 50 times a second.
constexpr std::chrono::milliseconds kInputSlice{20};
// How long a slice of the match count may take between two looks for events.
constexpr std::chrono::milliseconds kCountSlice{20};

Status start(Run& run) {
  close_what_is_open(run.state);
  if (auto s = run.terminal.enter_screen(); !s) return s;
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
  if (mode == Mode::Page && action != Action::Ignore && action != Action::CountDigit) {
    clear_bottom_row(run.state.bottom);
  }
  return perform(run, mode, action, press, count);
}

Result<Next> serve_terminal_event(Run& run, const TerminalEvent& event) {
  if (const auto* press = std::get_if<KeyPress>(&event)) return serve_key(run, *press);
  if (std::holds_alternative<Resize>(event)) {
    run.refresh();
    return run.redrawn_unless_quit();
  }
  return Next::Wait;  // mouse events are not the pager's
}

}  // namespace

bool serve(PagerHandle& handle, HostCallbacks host) {
  Run run(handle, host);
  const auto failure_path = [&run](const Error& e) {
    (void)give_back(run.terminal);
    report_failure(e);
    return true;
  };

  if (auto started = start(run); !started) return failure_path(started.error());
  for (;;) {
    // A count of matches goes on between events, and the bottom row shows how far it got.
    const bool busy = counting(handle, run.state);
    auto event = run.events.wait(busy ? std::chrono::milliseconds(0) : kInputSlice);
    if (!event) return failure_path(event.error());
    if (!*event) {
      if (busy && count_matches(handle, run.state, kCountSlice)) {
        if (auto s = run.redraw_bottom_row(); !s) return failure_path(s.error());
      }
      continue;
    }
    const auto next = std::visit(
        [&run](const TerminalEvent& input) { return serve_terminal_event(run, input); }, **event);
    if (!next) return failure_path(next.error());
    if (*next == Next::Quit) {
      if (auto cleaned = give_back(run.terminal); !cleaned) return failure_path(cleaned.error());
      return false;
    }
  }
}

}  // namespace scrivel
