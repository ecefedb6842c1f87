// SPDX-License-Identifier: MIT
// The pager's run: take the terminal, serve keys and resizes, give the terminal back.
#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>
#include <variant>

#include "bindings.hpp"
#include "event_queue.hpp"
#include "reading.hpp"
#include "screen.hpp"
#include "scrivel/pager.hpp"
#include "tty/system_calls.hpp"

namespace scrivel {
namespace {

// A failed run's report opens with this text, documented in scrivel(3) for hosts that look for
// it; it is fixed, not this file's real path and line, so that editing the code cannot move it.
constexpr std::string_view kFailureReportPrefix = "[src/lib:200] &e = ";

enum class Next : std::uint8_t { Wait, Quit };

// How long `run` waits for input at a time: an idle pager wakes 50 times a second.
constexpr std::chrono::milliseconds kInputSlice{20};

// How long a slice of the match count may take between two looks at the input.
constexpr std::chrono::milliseconds kCountSlice{20};
// How long a search goes on between two looks at the input.
constexpr std::chrono::milliseconds kSearchLook{50};

// Whether a run has the terminal. The modes a run changes, the signal handlers it installs and
// the output buffer it draws through are the process's, so a second run, from a callback or
// another thread, would take them from under the first: it is refused.
std::atomic<bool> run_in_progress{false};

// The keys that end a search that takes long, whatever other modifiers come with them.
bool stops_a_search(const TerminalEvent& event) {
  const auto* press = std::get_if<KeyPress>(&event);
  if (press == nullptr) return false;
  return press->key == Key::Esc ||
         (press->key.is_character(U'c') && contains(press->modifiers, Modifiers::Control));
}

void report_failure(const Error& e) {
  tty::write_unbuffered(STDERR_FILENO,
                        std::string(kFailureReportPrefix) + render_multiline(e) + "\n");
}

}  // namespace

Status Pager::cleanup() {
  if (auto off = terminal().raw_mode_off(); !off) return off;
  return terminal().leave_screen();
}

bool Pager::run() {
  // Refused without a word: standard error is most often the terminal the running pager draws
  // on, and a report would land in the middle of its screen. The result says it failed.
  if (run_in_progress.exchange(true)) return true;
  struct Running {
    ~Running() { run_in_progress.store(false); }
  } running;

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
    if (Reading* reading = reading_of(handle)) close_what_is_open(*reading);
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

  const auto redrawn = [this]() -> Result<Next> {
    if (auto s = redraw(); !s) return fail(s.error());
    return Next::Wait;
  };

  // Events read but not served yet, served before the next wait.
  EventQueue pending;

  // Control+C or Esc ends a long search, wherever it comes among the events waiting; every
  // other event typed meanwhile waits for its end. An input error is left for the next wait.
  const auto search_stop = [this, &pending]() -> SearchStop {
    return [this, &pending, next_look = std::chrono::steady_clock::now() + kSearchLook]() mutable {
      const auto now = std::chrono::steady_clock::now();
      if (now < next_look) return false;
      next_look = now + kSearchLook;
      (void)pending.take_ready(terminal());
      return pending.take_first(stops_a_search);
    };
  };

  // One key into the open prompt; false once it has closed it.
  const auto edit = [&](Reading& reading, KeyPress press) {
    Prompt& prompt = *reading.prompt;
    switch (edit_prompt(prompt, press)) {
      case PromptStep::Editing:
        return true;
      case PromptStep::Cancelled:
        // Esc on an empty prompt also takes the marks of the last search away.
        if (prompt.text.empty() && press.key == Key::Esc) reading.marking = false;
        reading.prompt.reset();
        return false;
      case PromptStep::Confirmed: {
        const Prompt confirmed = std::move(prompt);
        reading.prompt.reset();
        // As in less, the next-match key goes the way of the last prompt, and the
        // previous-match key against it.
        reading.last_backward = confirmed.backward;
        search(handle, reading, confirmed.text, confirmed.backward, search_stop());
        return false;
      }
    }
    return false;
  };

  // Every key goes into an open prompt, and none of them to the host. The keys already waiting
  // behind it go in with it and share one redraw, so a pasted pattern is drawn once, not once a
  // character; they end with the prompt, or at an event that is not a key for it.
  const auto on_prompt_key = [&](Reading& reading, KeyPress press) -> Result<Next> {
    while (edit(reading, press)) {
      const auto next = pending.next_ready(terminal());
      if (!next) return fail(next.error());
      const auto* key = *next != nullptr ? std::get_if<KeyPress>(*next) : nullptr;
      if (key == nullptr || binding_of(*key, &reading.options) == Binding::Suspend) break;
      press = *key;
      (void)pending.pop();
    }
    return redrawn();
  };

  // The help page scrolls when it is longer than the page; any other key closes it, and no key
  // reaches the host meanwhile.
  const auto on_help_key = [&](Reading& reading, KeyPress press) -> Result<Next> {
    const auto size = terminal().size();
    if (!size) return fail(size.error());
    const std::size_t lines = help_lines(reading.options, size->columns).size();
    if (!scroll_help(reading, press, lines, page_height(size->rows, handle))) {
      reading.help_top.reset();
    }
    return redrawn();
  };

  // Keys typed ahead go to the host in order before the one refresh they share, so a held key
  // costs the host one refresh, not one a key. A key of the pager's own ends the batch and is
  // served next, on the refreshed content; a resize is covered by that refresh.
  const auto forward_typed_ahead = [&]() -> Status {
    while (!handle.quit_requested) {
      const auto next = pending.next_ready(terminal());
      if (!next) return fail(next.error());
      if (*next == nullptr) return {};
      const auto* press = std::get_if<KeyPress>(*next);
      if (press == nullptr) {
        (void)pending.pop();
        continue;
      }
      const Reading* reading = reading_of(handle);
      if (binding_of(*press, reading != nullptr ? &reading->options : nullptr) !=
          Binding::Forward) {
        return {};
      }
      const KeyPress forwarded = *press;
      (void)pending.pop();
      call_keypress(forwarded);
    }
    return {};
  };

  // The continue comes back as a resize, which refreshes and redraws.
  const auto suspended = [this]() -> Result<Next> {
    if (terminal().suspend) {
      if (auto s = terminal().suspend(); !s) return fail(s.error());
    }
    return Next::Wait;
  };

  const auto on_key = [&](KeyPress press) -> Result<Next> {
    Reading* reading = reading_of(handle);
    if (reading != nullptr) {
      // Control+Z stops the job over an open prompt or help page too; both are back after.
      if ((reading->prompt || reading->help_top) &&
          binding_of(press, &reading->options) == Binding::Suspend) {
        return suspended();
      }
      if (reading->prompt) return on_prompt_key(*reading, press);
      if (reading->help_top) return on_help_key(*reading, press);
      reading->message.clear();
      reading->position_shown = false;
      reading->count.reset();
    }
    const Binding binding = binding_of(press, reading != nullptr ? &reading->options : nullptr);
    switch (binding) {
      case Binding::Quit:
        return Next::Quit;
      case Binding::Forward:
        call_keypress(press);
        if (auto s = forward_typed_ahead(); !s) return fail(s.error());
        call_refresh();
        return redraw_unless_quit();
      case Binding::Redraw:
        return redrawn();
      case Binding::Suspend:
        return suspended();
      case Binding::SearchForward:
      case Binding::SearchBackward:
        reading->prompt.emplace().backward = binding == Binding::SearchBackward;
        return redrawn();
      case Binding::Position:
        show_position(handle, *reading);
        return redrawn();
      case Binding::Help:
        reading->help_top = 0;
        return redrawn();
      case Binding::NextMatch:
      case Binding::PreviousMatch:
        search(handle, *reading, {}, reading->last_backward != (binding == Binding::PreviousMatch),
               search_stop());
        return redrawn();
      default:
        if (auto s = scroll(handle, binding, terminal()); !s) return fail(s.error());
        return redrawn();
    }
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
    // A count of matches goes on between keys, and the screen shows how far it got.
    Reading* reading = reading_of(handle);
    const bool busy = reading != nullptr && counting(handle, *reading);
    if (pending.empty()) {
      const auto ready =
          terminal().wait_for_input(busy ? std::chrono::milliseconds(0) : kInputSlice);
      if (!ready) return failure_path(ready.error());
      if (!*ready) {
        if (busy && count_matches(handle, *reading, kCountSlice)) {
          if (auto s = redraw(); !s) return failure_path(s.error());
        }
        continue;
      }
      auto event = terminal().read_event();
      if (!event) return failure_path(event.error());
      pending.push(std::move(*event));
    }
    const TerminalEvent event = pending.pop();
    const auto next = on_event(event);
    if (!next) return failure_path(next.error());
    if (*next == Next::Quit) {
      if (auto cleaned = cleanup(); !cleaned) return failure_path(cleaned.error());
      return false;
    }
  }
}

}  // namespace scrivel
