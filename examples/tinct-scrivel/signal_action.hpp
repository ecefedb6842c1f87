// SPDX-License-Identifier: MIT
// A signal's disposition changed for a scope, and put back when the scope ends.
#pragma once

#include <signal.h>

namespace tinct_scrivel {

class ScopedSignalAction {
 public:
  // Installs `handler` (or SIG_IGN, SIG_DFL) for `signal`, no flags and no signal blocked.
  ScopedSignalAction(int signal, void (*handler)(int)) noexcept : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(signal, &action, &previous_) == 0;
  }
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;
  ~ScopedSignalAction() {
    if (installed_) ::sigaction(signal_, &previous_, nullptr);
  }

 private:
  int signal_;
  bool installed_ = false;
  struct sigaction previous_ {};
};

}  // namespace tinct_scrivel
