// SPDX-License-Identifier: MIT
// The queue of events read but not yet served, over the sources it reads them from.
#include "event_queue.hpp"

#include <algorithm>
#include <utility>

#include <poll.h>

namespace scrivel {

// Terminal events pass through one first-in, first-out queue. read waits for the terminal and
// fetches a single event, which wait hands straight to its caller, while next_ready and take_ready
// put it in the queue. Queued events go out before wait touches the terminal again, which keeps
// the order of arrival.
const KeyPress* key_of(const LoopEvent& event) {
  const auto* input = std::get_if<TerminalEvent>(&event);
  return input != nullptr ? std::get_if<KeyPress>(input) : nullptr;
}

// The queue must not be empty: front() on an empty deque is undefined.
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
  // The earlier resize keeps its place: resize, key, resize is served as resize, key.
  if (is_resize(event) && std::ranges::any_of(events_, is_resize)) return;
  events_.push_back(std::move(event));
}

// A record that cannot wait on other descriptors has them looked at first, and then waits for
// the terminal in short slices, so that what they bring waits no longer than one.
Result<bool> EventQueue::wait_for_terminal(std::chrono::milliseconds timeout,
                                           std::span<pollfd> others) {
  if (others.empty()) return terminal_.wait_for_input(timeout);
  if (terminal_.wait_for_any) return terminal_.wait_for_any(timeout, others);
  constexpr std::chrono::milliseconds kLookAgain{5};
  const auto look = [others] { return ::poll(others.data(), others.size(), 0) > 0; };
  // Descriptors already readable cut the terminal wait to zero; otherwise a timeout of 20 ms
  // becomes 5, so a false result can come before the caller's time is up.
  if (look()) timeout = std::chrono::milliseconds(0);
  const auto ready = terminal_.wait_for_input(std::min(timeout, kLookAgain));
  // Looks again because the descriptors may have become readable during the slice; the poll fills
  // in their revents.
  if (ready && !*ready) look();
  return ready;
}

Result<std::optional<LoopEvent>> EventQueue::read(std::chrono::milliseconds timeout,
                                                  std::span<pollfd> others) {
  const auto ready = wait_for_terminal(timeout, others);
  if (!ready) return fail(ready.error());
  if (!*ready) return std::nullopt;
  auto event = terminal_.read_event();
  if (!event) return fail(event.error());
  return LoopEvent(std::move(*event));
}

Result<std::optional<LoopEvent>> EventQueue::wait(std::chrono::milliseconds timeout,
                                                  std::span<pollfd> others) {
  // On this path `others` is not polled, so its revents stay as they were.
  if (!events_.empty()) return pop();
  return read(timeout, others);
}

Result<const LoopEvent*> EventQueue::next_ready() {
  if (events_.empty()) {
    auto event = read(std::chrono::milliseconds(0));
    if (!event) return fail(event.error());
    if (!*event) return nullptr;
    push(std::move(**event));
  }
  // The event stays queued, and the pointer holds until it is popped or taken out.
  return &events_.front();
}

Status EventQueue::take_ready() {
  // Ends at the first moment with nothing ready; on an error, events queued before it remain.
  for (;;) {
    auto event = read(std::chrono::milliseconds(0));
    if (!event) return fail(event.error());
    if (!*event) return {};
    push(std::move(**event));
  }
}

bool EventQueue::take_first(const std::function<bool(const LoopEvent&)>& wanted) {
  // Events ahead of the match stay queued in order, and later matches stay too.
  const auto found = std::ranges::find_if(events_, wanted);
  if (found == events_.end()) return false;
  events_.erase(found);
  return true;
}

}  // namespace scrivel
