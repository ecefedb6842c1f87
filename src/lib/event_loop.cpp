// SPDX-License-Identifier: MIT
// The pager's run: take the terminal, serve keys and resizes, give the terminal back.
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bindings.hpp"
#include "scrivel/pager.hpp"
#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel {
namespace {

// A failed run's report opens with this text, documented in scrivel(3) for hosts that look for
// it; it is fixed, not this file's real path and line, so that editing the code cannot move it.
constexpr std::string_view kFailureReportPrefix = "[src/lib:200] &e = ";

enum class Next : std::uint8_t { Wait, Quit };

void report_failure(const Error& e) {
  terminal::write_unbuffered(STDERR_FILENO,
                             std::string(kFailureReportPrefix) + render_multiline(e) + "\n");
}

}  // namespace

Status Pager::cleanup() {
  if (auto off = terminal().raw_mode_off(); !off) return off;
  return terminal().leave_screen();
}

bool Pager::run() {
  if (terminal().open) {
    if (auto opened = terminal().open(); !opened) {
      report_failure(opened.error());
      return true;
    }
  }
  // Whichever way run is left, what `open` took is let go, after the terminal is given back.
  struct Closing {
    Terminal& terminal;
    ~Closing() {
      if (terminal.close) terminal.close();
    }
  } closing{terminal()};

  try {
    return serve();
  } catch (...) {
    // An exception from a callback (std::bad_alloc, say) leaves run, but not with the terminal
    // raw and on the alternate screen.
    (void)cleanup();
    throw;
  }
}

bool Pager::serve() {
  const auto failure_path = [this](const Error& e) {
    (void)cleanup();
    report_failure(e);
    return true;
  };

  const auto start = [this]() -> Status {
    if (auto s = terminal().enter_screen(); !s) return s;
    if (auto s = terminal().raw_mode_on(); !s) return s;
    call_init();
    call_refresh();
    return redraw();
  };

  // After on_refresh the host may have asked to quit; otherwise the screen is drawn anew.
  const auto redraw_unless_quit = [this]() -> Result<Next> {
    if (handle.quit_requested) return Next::Quit;
    if (auto s = redraw(); !s) return fail(s.error());
    return Next::Wait;
  };

  // An event read ahead by a batch of keys, served before the next wait.
  std::optional<TerminalEvent> read_ahead;

  // Keys typed ahead go to the host in order before the one refresh they share, so a held key
  // costs the host one refresh, not one a key. A key of the pager's own ends the batch and is
  // served next, on the refreshed content; a resize is covered by that refresh.
  const auto forward_typed_ahead = [&]() -> Status {
    while (!handle.quit_requested) {
      const auto ready = terminal().wait_for_input(std::chrono::milliseconds(0));
      if (!ready) return fail(ready.error());
      if (!*ready) return {};
      auto event = terminal().read_event();
      if (!event) return fail(event.error());
      const auto* press = std::get_if<KeyPress>(&*event);
      if (press == nullptr) continue;
      if (binding_of(*press) != Binding::Forward) {
        read_ahead = std::move(*event);
        return {};
      }
      call_keypress(*press);
    }
    return {};
  };

  const auto on_key = [&](KeyPress press) -> Result<Next> {
    const Binding binding = binding_of(press);
    if (binding == Binding::Quit) return Next::Quit;
    if (binding == Binding::Forward) {
      call_keypress(press);
      if (auto s = forward_typed_ahead(); !s) return fail(s.error());
      call_refresh();
      return redraw_unless_quit();
    }
    if (auto s = scroll(handle, binding, terminal()); !s) return fail(s.error());
    if (auto s = redraw(); !s) return fail(s.error());
    return Next::Wait;
  };

  const auto on_event = [&](const TerminalEvent& event) -> Result<Next> {
    if (const auto* press = std::get_if<KeyPress>(&event)) return on_key(*press);
    if (std::holds_alternative<Resize>(event)) {
      call_refresh();
      return redraw_unless_quit();
    }
    return Next::Wait;  // mouse events are not the pager's
  };

  if (auto started = start(); !started) return failure_path(started.error());
  for (;;) {
    if (!read_ahead) {
      const auto ready = terminal().wait_for_input(terminal::kInputSlice);
      if (!ready) return failure_path(ready.error());
      if (!*ready) continue;
      auto event = terminal().read_event();
      if (!event) return failure_path(event.error());
      read_ahead = std::move(*event);
    }
    const TerminalEvent event = *std::exchange(read_ahead, std::nullopt);
    const auto next = on_event(event);
    if (!next) return failure_path(next.error());
    if (*next == Next::Quit) {
      if (auto cleaned = cleanup(); !cleaned) return failure_path(cleaned.error());
      return false;
    }
  }
}

}  // namespace scrivel
