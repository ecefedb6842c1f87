// SPDX-License-Identifier: MIT
// Timers and watched descriptors, and the running of their tasks.
#include "event_sources.hpp"

#include <algorithm>

namespace scrivel {
namespace {

// A repeating timer runs at most this often: one of 0 ms would keep the loop from sleeping.
constexpr std::chrono::milliseconds kShortestRepeat{1};

// The task of the entry with `id`, run in its place: taken out while it runs, so that it may
// change the list, and put back if its entry is still there afterwards. False when it is not.
template <class Entries, class Id>
bool run_in_place(Entries& entries, Id id, const std::function<void(LoopTask&)>& run_task) {
  const auto find = [&] {
    return std::ranges::find_if(entries, [&](const auto& e) { return e.id == id; });
  };
  auto at = find();
  if (at == entries.end()) return false;
  LoopTask task = std::move(at->task);
  run_task(task);
  at = find();
  if (at == entries.end()) return false;
  at->task = std::move(task);
  return true;
}

}  // namespace

TimerId EventSources::add_timer(std::chrono::milliseconds delay, bool repeating, LoopTask task) {
  const TimerId id{next_id_++};
  const auto every = repeating ? std::max(delay, kShortestRepeat) : std::chrono::milliseconds(0);
  timers_.push_back({id, Clock::now() + delay, every, std::move(task)});
  return id;
}

void EventSources::cancel(TimerId id) {
  std::erase_if(timers_, [&](const Timer& t) { return t.id == id; });
}

WatchId EventSources::add_watch(int fd, LoopTask task) {
  const WatchId id{next_id_++};
  watches_.push_back({id, fd, std::move(task)});
  return id;
}

void EventSources::remove(WatchId id) {
  std::erase_if(watches_, [&](const Watch& w) { return w.id == id; });
}

std::optional<EventSources::Clock::time_point> EventSources::next_due() const {
  if (timers_.empty()) return std::nullopt;
  return std::ranges::min_element(timers_, {}, &Timer::due)->due;
}

void EventSources::add_poll_entries(std::vector<pollfd>& fds) const {
  for (const Watch& watch : watches_) fds.push_back({watch.fd, POLLIN, 0});
}

void EventSources::run_due(Clock::time_point now, const std::function<void(LoopTask&)>& run_task) {
  std::vector<TimerId> due;
  for (const Timer& timer : timers_) {
    if (timer.due <= now) due.push_back(timer.id);
  }
  for (const TimerId id : due) {
    if (!run_in_place(timers_, id, run_task)) continue;
    const auto at = std::ranges::find_if(timers_, [&](const Timer& t) { return t.id == id; });
    if (at->every.count() == 0) {
      timers_.erase(at);
      continue;
    }
    // Runs missed while the loop was busy are not made up for.
    at->due += at->every;
    if (at->due <= now) at->due = now + at->every;
  }
}

void EventSources::run_ready(std::span<const pollfd> fds,
                             const std::function<void(LoopTask&)>& run_task) {
  std::vector<WatchId> ready;
  for (const pollfd& entry : fds) {
    if ((entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    for (const Watch& watch : watches_) {
      if (watch.fd == entry.fd) ready.push_back(watch.id);
    }
  }
  // A descriptor watched twice is in `fds` twice: each watch runs once.
  std::ranges::sort(ready);
  const auto repeated = std::ranges::unique(ready);
  ready.erase(repeated.begin(), repeated.end());
  for (const WatchId id : ready) run_in_place(watches_, id, run_task);
}

}  // namespace scrivel
