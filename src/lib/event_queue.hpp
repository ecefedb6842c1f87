// SPDX-License-Identifier: MIT
// The events read but not yet served, in the order they came: the one place the loop takes its
// next event from, whoever read it.
#pragma once

#include <deque>
#include <functional>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// Whatever reads input while the loop is busy (the look for Control+C during a search, the keys
// typed ahead of a refresh, the keys pasted into the prompt) leaves here what it does not serve
// itself, and the loop serves it front first before it waits again.
class EventQueue {
 public:
  bool empty() const noexcept { return events_.empty(); }
  const TerminalEvent& front() const { return events_.front(); }
  TerminalEvent pop();

  // Adds an event at the back. A resize while another waits is covered by that one, since the
  // refresh it causes asks the size afresh: any number of them make one refresh.
  void push(TerminalEvent event);

  // The front event, read from `terminal` first when none waits here; none when the terminal
  // has none ready either. It never waits.
  Result<const TerminalEvent*> next_ready(Terminal& terminal);
  // Reads every event `terminal` has ready, without waiting.
  Status take_ready(Terminal& terminal);
  // Takes out the first waiting event for which `wanted` holds; whether there was one.
  bool take_first(const std::function<bool(const TerminalEvent&)>& wanted);

 private:
  std::deque<TerminalEvent> events_;
};

}  // namespace scrivel
