// SPDX-License-Identifier: MIT
// The events read but not yet served, in the order they came, and the one wait for more: the one
// place the loop takes its next event from, whoever read it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// What the loop serves. The terminal's input is the one kind so far; what other sources bring
// (lines from a feed, tasks posted from other threads, timers) joins as kinds of their own, each
// read in `EventQueue::wait` beside the terminal.
using LoopEvent = std::variant<TerminalEvent>;

// The key press an event is, if it is one.
const KeyPress* key_of(const LoopEvent& event);

// Whatever reads input while the loop is busy (the look for Control+C during a search, the keys
// typed ahead of a refresh, the keys pasted into the prompt) leaves here what it does not serve
// itself, and the loop serves it front first before it waits again.
class EventQueue {
 public:
  explicit EventQueue(Terminal& terminal) noexcept : terminal_(terminal) {}

  bool empty() const noexcept { return events_.empty(); }
  LoopEvent pop();

  // Adds an event at the back. A resize while another waits is covered by that one, since the
  // refresh it causes asks the size afresh: any number of them make one refresh.
  void push(LoopEvent event);

  // The next event: the front one, else one from the sources within `timeout`; none when none
  // came in that time.
  Result<std::optional<LoopEvent>> wait(std::chrono::milliseconds timeout);
  // The front event, read from the sources first when none waits here; none when they have none
  // ready either. It never waits.
  Result<const LoopEvent*> next_ready();
  // Reads every event the sources have ready, without waiting.
  Status take_ready();
  // Takes out the first waiting event for which `wanted` holds; whether there was one.
  bool take_first(const std::function<bool(const LoopEvent&)>& wanted);

 private:
  // One event from the sources, if one comes within `timeout`.
  Result<std::optional<LoopEvent>> read(std::chrono::milliseconds timeout);

  Terminal& terminal_;
  std::deque<LoopEvent> events_;
};

}  // namespace scrivel
