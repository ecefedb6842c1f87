// SPDX-License-Identifier: MIT
// The fork-join over std::jthread: the threads join as the vector that holds them goes.
#include "fork_join.hpp"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tinct {

void fork_join(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  std::vector<std::exception_ptr> errors(count);
  const auto run = [&](std::size_t i) noexcept {
    try {
      task(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(count - 1);
    std::size_t started = 1;
    for (; started < count; ++started) {
      try {
        threads.emplace_back(run, started);
      } catch (...) {
        // No more threads to be had (a process limit, say): the rest run here.
        break;
      }
    }
    run(0);
    for (std::size_t i = started; i < count; ++i) run(i);
  }
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

unsigned available_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

bool address_space_limited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace tinct
