// SPDX-License-Identifier: MIT
// Making the test program's next plain `operator new` calls fail, to see what a bad_alloc leaves.
#pragma once

namespace scrivel::testing {

// While one lives, every `operator new(std::size_t)` on this thread throws std::bad_alloc.
class FailingAllocation {
 public:
  FailingAllocation();
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace scrivel::testing
