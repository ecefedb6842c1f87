// SPDX-License-Identifier: MIT
// The host's own sources of work for the loop: timers, and descriptors it watches. Each runs a
// task on the loop when it is due or readable.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "scrivel/feed.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

class EventSources {
 public:
  using Clock = std::chrono::steady_clock;

  TimerId add_timer(std::chrono::milliseconds delay, bool repeating, LoopTask task);
  void cancel(TimerId id);
  WatchId add_watch(int fd, LoopTask task);
  void remove(WatchId id);

  // When the first timer is due.
  std::optional<Clock::time_point> next_due() const;
  // A pollfd for each watched descriptor, appended to `fds`.
  void add_poll_entries(std::vector<pollfd>& fds) const;

  // Runs through `run_task` the task of every timer due by now, and of every watch whose entry
  // among `fds` is ready. A task may add or take away timers and watches, its own among them.
  void run_due(Clock::time_point now, const std::function<void(LoopTask&)>& run_task);
  void run_ready(std::span<const pollfd> fds, const std::function<void(LoopTask&)>& run_task);

 private:
  struct Timer {
    TimerId id;
    Clock::time_point due;
    std::chrono::milliseconds every;  // 0 for a timer that runs once
    LoopTask task;
  };
  struct Watch {
    WatchId id;
    int fd;
    LoopTask task;
  };

  std::uint64_t next_id_ = 1;
  std::vector<Timer> timers_;
  std::vector<Watch> watches_;
};

}  // namespace scrivel
