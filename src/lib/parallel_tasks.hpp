// SPDX-License-Identifier: MIT
// Long work over a file split into numbered tasks run on several threads, the caller's among
// them, with the caller's stop and progress callbacks asked only on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "scrivel/error.hpp"

namespace scrivel {

// Asked often on the calling thread while long work goes on; true ends the work.
using WorkStop = std::move_only_function<bool()>;
// Told on the calling thread, every few megabytes, how many bytes of a file of `total` bytes the
// work has been through.
using WorkProgress = std::move_only_function<void(std::uint64_t done, std::uint64_t total)>;

// How a piece of long work runs. The callbacks are the caller's and outlive the call.
struct WorkOptions {
  // 0: as many as pay for the size of the work, up to the CPUs this process may run on.
  unsigned threads = 0;
  WorkStop* stop = nullptr;
  WorkProgress* progress = nullptr;
};

// The CPUs this process may run on (its affinity mask), at least 1.
unsigned usable_cpus() noexcept;

// The threads for work of `bytes` when `asked` of them were asked for (0: choose): one for
// every `bytes_per_thread`, at least one, at most the usable CPUs. An explicit ask is kept.
unsigned threads_for(std::uint64_t bytes, unsigned asked, std::uint64_t bytes_per_thread) noexcept;

// What the threads of one run share: whether the work is to end, and whether the caller said so.
struct TaskControl {
  std::atomic<bool> ending{false};
  std::atomic<bool> stopped{false};
};

// What a running task asks between its steps: whether to give up now.
class TaskStop {
 public:
  // Thread 0 is the calling thread, which asks `caller_stop`; the others are 1 and on.
  TaskStop(TaskControl& control, unsigned thread, WorkStop* caller_stop) noexcept
      : control_(&control), caller_stop_(caller_stop), thread_(thread) {}

  // True once the work is to end: stopped by the caller's callback, which it asks when it runs
  // on the calling thread, or ended by a task.
  bool operator()();
  // Ends the work: no task starts after this, and running ones see it at their next question.
  void end() noexcept { control_->ending.store(true, std::memory_order_relaxed); }
  // Which of the run's threads the task runs on, from 0, so that a task can keep what it
  // needs per thread. Thread 0 is the calling thread, where the caller's callbacks may be called.
  unsigned thread() const noexcept { return thread_; }
  bool on_calling_thread() const noexcept { return thread_ == 0; }

 private:
  TaskControl* control_;
  WorkStop* caller_stop_;  // only on the calling thread
  unsigned thread_;
};

using Task = std::function<void(std::size_t index, TaskStop& stop)>;

// The first failure of the tasks of a run, from any thread; recording one ends the work.
class FirstFailure {
 public:
  void record(Error error, TaskStop& stop) {
    {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(error);
    }
    stop.end();
  }
  // Once the run is over.
  const std::optional<Error>& failure() const noexcept { return failure_; }

 private:
  std::mutex mutex_;
  std::optional<Error> failure_;
};

// Runs `task(index, stop)` for every index in [0, count) on `threads` threads (fewer when there
// are fewer tasks), the calling one among them: each thread takes the lowest index not yet taken,
// and none is taken once the work is to end. While the calling thread waits for the others to
// finish their last tasks it asks `caller_stop` every millisecond. Whether `caller_stop` ended the
// work.
bool run_tasks(std::size_t count, unsigned threads, WorkStop* caller_stop, const Task& task);

}  // namespace scrivel
