// SPDX-License-Identifier: MIT
// The queue of events read but not yet served, over the sources it reads them from.
#include "event_queue.hpp"

#include <algorithm>
#include <utility>

namespace scrivel {

const KeyPress* key_of(const LoopEvent& event) {
  const auto* input = std::get_if<TerminalEvent>(&event);
  return input != nullptr ? std::get_if<KeyPress>(input) : nullptr;
}

LoopEvent EventQueue::pop() {
  LoopEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::push(LoopEvent event) {
  const auto is_resize = [](const LoopEvent& e) {
    const auto* input = std::get_if<TerminalEvent>(&e);
    return input != nullptr && std::holds_alternative<Resize>(*input);
  };
  if (is_resize(event) && std::ranges::any_of(events_, is_resize)) return;
  events_.push_back(std::move(event));
}

Result<std::optional<LoopEvent>> EventQueue::read(std::chrono::milliseconds timeout) {
  const auto ready = terminal_.wait_for_input(timeout);
  if (!ready) return fail(ready.error());
  if (!*ready) return std::nullopt;
  auto event = terminal_.read_event();
  if (!event) return fail(event.error());
  return LoopEvent(std::move(*event));
}

Result<std::optional<LoopEvent>> EventQueue::wait(std::chrono::milliseconds timeout) {
  if (!events_.empty()) return pop();
  return read(timeout);
}

Result<const LoopEvent*> EventQueue::next_ready() {
  if (events_.empty()) {
    auto event = read(std::chrono::milliseconds(0));
    if (!event) return fail(event.error());
    if (!*event) return nullptr;
    push(std::move(**event));
  }
  return &events_.front();
}

Status EventQueue::take_ready() {
  for (;;) {
    auto event = read(std::chrono::milliseconds(0));
    if (!event) return fail(event.error());
    if (!*event) return {};
    push(std::move(**event));
  }
}

bool EventQueue::take_first(const std::function<bool(const LoopEvent&)>& wanted) {
  const auto found = std::ranges::find_if(events_, wanted);
  if (found == events_.end()) return false;
  events_.erase(found);
  return true;
}

}  // namespace scrivel
