// SPDX-License-Identifier: MIT
// The test program's own plain `operator new`, over malloc, which fails on request.
#include "failing_allocation.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local bool failing = false;

}  // namespace

namespace scrivel::testing {

FailingAllocation::FailingAllocation() {
  failing = true;
}
FailingAllocation::~FailingAllocation() {
  failing = false;
}

}  // namespace scrivel::testing

void* operator new(std::size_t size) {
  if (!failing) {
    // malloc(0) may give nullptr; new must not.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  }
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
