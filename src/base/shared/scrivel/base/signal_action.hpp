// SPDX-License-Identifier: MIT
// A signal disposition changed for a scope: the one it replaced goes back when it ends.
#pragma once

#include <signal.h>

namespace scrivel {

class ScopedSignalAction {
 public:
  ScopedSignalAction() noexcept = default;
  // Installs `action` for `signal`, remembering the disposition it replaces.
  ScopedSignalAction(int signal, const struct sigaction& action) noexcept;
  // The same for a plain handler (or SIG_IGN, SIG_DFL) with `flags` and no signal blocked.
  ScopedSignalAction(int signal, void (*handler)(int), int flags = 0) noexcept;
  ScopedSignalAction(ScopedSignalAction&& other) noexcept;
  ScopedSignalAction& operator=(ScopedSignalAction&& other) noexcept;
  ~ScopedSignalAction() { restore(); }

  // Whether sigaction took the change; when it did not, nothing is put back.
  bool installed() const noexcept { return signal_ != 0; }
  // The disposition before this one.
  const struct sigaction& previous() const noexcept { return previous_; }
  // Puts the previous disposition back now; afterwards this holds nothing.
  void restore() noexcept;

 private:
  int signal_ = 0;
  struct sigaction previous_ {};
};

}  // namespace scrivel
