// SPDX-License-Identifier: MIT
// Running a few tasks at once, each on a thread of its own, and waiting for all of them.
#pragma once

#include <cstddef>
#include <functional>

namespace tinct {

// Runs task(0) up to task(count - 1) at once, task(0) on this thread and each other one on a
// thread of its own, and returns when all have ended. A task whose thread cannot be started
// runs on this thread instead. What a task throws is thrown here once all have ended (the
// lowest task's, when several throw).
void fork_join(std::size_t count, const std::function<void(std::size_t)>& task);

// The CPUs this process may run on.
unsigned available_cpus();

// Whether the process runs under an address-space limit (ulimit -v), or its limit cannot be
// known. Each thread then reserves its stack and a malloc arena of 64 MiB against the limit, so
// a thread that only saves time is not worth the risk of a later mapping failing.
bool address_space_limited();

}  // namespace tinct
