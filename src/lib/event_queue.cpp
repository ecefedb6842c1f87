// SPDX-License-Identifier: MIT
// The queue of events read but not yet served.
#include "event_queue.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

namespace scrivel {

TerminalEvent EventQueue::pop() {
  TerminalEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::push(TerminalEvent event) {
  const auto is_resize = [](const TerminalEvent& e) { return std::holds_alternative<Resize>(e); };
  if (is_resize(event) && std::ranges::any_of(events_, is_resize)) return;
  events_.push_back(std::move(event));
}

Result<const TerminalEvent*> EventQueue::next_ready(Terminal& terminal) {
  if (events_.empty()) {
    const auto ready = terminal.wait_for_input(std::chrono::milliseconds(0));
    if (!ready) return fail(ready.error());
    if (!*ready) return nullptr;
    auto event = terminal.read_event();
    if (!event) return fail(event.error());
    push(std::move(*event));
  }
  return &events_.front();
}

Status EventQueue::take_ready(Terminal& terminal) {
  for (;;) {
    const auto ready = terminal.wait_for_input(std::chrono::milliseconds(0));
    if (!ready) return fail(ready.error());
    if (!*ready) return {};
    auto event = terminal.read_event();
    if (!event) return fail(event.error());
    push(std::move(*event));
  }
}

bool EventQueue::take_first(const std::function<bool(const TerminalEvent&)>& wanted) {
  const auto found = std::ranges::find_if(events_, wanted);
  if (found == events_.end()) return false;
  events_.erase(found);
  return true;
}

}  // namespace scrivel
