// SPDX-License-Identifier: MIT
// The task runner: a shared counter hands out task indices, helper threads and the caller take
// them, and the caller waits for the helpers on a condition variable it wakes from to ask its
// stop callback.
#include "parallel_tasks.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace scrivel {
namespace {

// How often the waiting caller asks its stop callback.
constexpr std::chrono::milliseconds kWaitLook{1};

}  // namespace

unsigned usable_cpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned threads_for(std::uint64_t bytes, unsigned asked, std::uint64_t bytes_per_thread) noexcept {
  if (asked > 0) return asked;
  const std::uint64_t wanted = bytes / std::max<std::uint64_t>(bytes_per_thread, 1);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(wanted, 1, usable_cpus()));
}

bool TaskStop::operator()() {
  if (control_->ending.load(std::memory_order_relaxed)) return true;
  if (caller_stop_ != nullptr && *caller_stop_ && (*caller_stop_)()) {
    control_->stopped.store(true, std::memory_order_relaxed);
    control_->ending.store(true, std::memory_order_relaxed);
    return true;
  }
  return control_->ending.load(std::memory_order_relaxed);
}

bool run_tasks(std::size_t count, unsigned threads, WorkStop* caller_stop, const Task& task) {
  TaskControl control;
  std::atomic<std::size_t> next{0};
  const auto take_tasks = [&](TaskStop& stop) {
    while (!control.ending.load(std::memory_order_relaxed)) {
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count) return;
      task(index, stop);
    }
  };

  const unsigned helpers = static_cast<unsigned>(
      std::min<std::size_t>(std::max(threads, 1u) - 1, count > 0 ? count - 1 : 0));
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = helpers;
  // What a helper's task threw (no memory, most likely), thrown again on the calling thread.
  std::exception_ptr failure;
  std::vector<std::jthread> pool;
  pool.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      pool.emplace_back([&, thread = i + 1] {
        TaskStop stop(control, thread, nullptr);
        std::exception_ptr thrown;
        try {
          take_tasks(stop);
        } catch (...) {
          thrown = std::current_exception();
          control.ending.store(true, std::memory_order_relaxed);
        }
        const std::lock_guard lock(mutex);
        if (thrown && !failure) failure = thrown;
        if (--running == 0) finished.notify_one();
      });
    } catch (const std::system_error&) {
      // No more threads to be had: the ones there are do the work.
      const std::lock_guard lock(mutex);
      running -= helpers - i;
      break;
    }
  }

  TaskStop own(control, 0, caller_stop);
  try {
    take_tasks(own);
  } catch (...) {
    control.ending.store(true, std::memory_order_relaxed);
    pool.clear();
    throw;
  }
  std::unique_lock lock(mutex);
  while (running > 0) {
    if (finished.wait_for(lock, kWaitLook, [&] { return running == 0; })) break;
    lock.unlock();
    (void)own();
    lock.lock();
  }
  lock.unlock();
  pool.clear();
  if (failure) std::rethrow_exception(failure);
  return control.stopped.load(std::memory_order_relaxed);
}

}  // namespace scrivel
