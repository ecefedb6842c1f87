// SPDX-License-Identifier: MIT
// The events read but not yet served, in the order they came, and the one wait for more: the one
// place the loop takes its next event from, whoever read it.
#pragma once

#include <poll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <variant>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// What the loop serves as events: the terminal's input. What other sources bring (lines, tasks,
// timers) is not queued here: the loop takes it between events, once `EventQueue::wait` has
// waited on their descriptors beside the terminal.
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

  // The next event: the front one, else one from the terminal within `timeout`; none when none
  // came in that time, or when one of `others` became readable first (its `revents` say so).
  Result<std::optional<LoopEvent>> wait(std::chrono::milliseconds timeout,
                                        std::span<pollfd> others = {});
  // The front event, read from the sources first when none waits here; none when they have none
  // ready either. It never waits.
  Result<const LoopEvent*> next_ready();
  // Reads every event the sources have ready, without waiting.
  Status take_ready();
  // Takes out the first waiting event for which `wanted` holds; whether there was one.
  bool take_first(const std::function<bool(const LoopEvent&)>& wanted);

 private:
  // One event from the terminal, if one comes within `timeout` and before any of `others`.
  Result<std::optional<LoopEvent>> read(std::chrono::milliseconds timeout,
                                        std::span<pollfd> others = {});
  Result<bool> wait_for_terminal(std::chrono::milliseconds timeout, std::span<pollfd> others);

  Terminal& terminal_;
  std::deque<LoopEvent> events_;
};

}  // namespace scrivel
