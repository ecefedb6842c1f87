// SPDX-License-Identifier: MIT
// The scoped signal disposition.
#include "scrivel/base/signal_action.hpp"

#include <utility>

namespace scrivel {

// Swaps in a signal disposition and keeps the old one until restore() or the destructor puts it
// back. A nonzero signal_ marks that there is something to put back, so a failed sigaction or a
// moved-from object restores nothing.
ScopedSignalAction::ScopedSignalAction(int signal, const struct sigaction& action) noexcept {
  if (::sigaction(signal, &action, &previous_) == 0) signal_ = signal;
}

ScopedSignalAction::ScopedSignalAction(int signal, void (*handler)(int), int flags) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  ::sigemptyset(&action.sa_mask);
  if (::sigaction(signal, &action, &previous_) == 0) signal_ = signal;
}

ScopedSignalAction::ScopedSignalAction(ScopedSignalAction&& other) noexcept
    : signal_(std::exchange(other.signal_, 0)), previous_(other.previous_) {}

ScopedSignalAction& ScopedSignalAction::operator=(ScopedSignalAction&& other) noexcept {
  if (this != &other) {
    // Comes first, because taking over the other's state overwrites the disposition this object
    // still owes its own signal.
    restore();
    signal_ = std::exchange(other.signal_, 0);
    previous_ = other.previous_;
  }
  return *this;
}

void ScopedSignalAction::restore() noexcept {
  if (signal_ == 0) return;
  ::sigaction(signal_, &previous_, nullptr);
  signal_ = 0;
}

}  // namespace scrivel
