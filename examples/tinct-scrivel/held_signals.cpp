// SPDX-License-Identifier: MIT
// Holding the viewer's ending signals back, and raising them again, around a child's run.
#include "held_signals.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tinct_scrivel {
namespace {

// Whether the process ignores `signal`: a blocked signal is queued even so, and must not act.
bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

HeldSignals::HeldSignals(std::initializer_list<int> ending, bool hold_stop) {
  ::sigemptyset(&mask_);
  for (const int signal : ending) {
    if (!ignored(signal)) ::sigaddset(&mask_, signal);
  }
  ::sigaddset(&mask_, SIGCHLD);
  if (hold_stop && !ignored(SIGTSTP)) ::sigaddset(&mask_, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &mask_, &previous_);
  fd_.reset(::signalfd(-1, &mask_, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd_) failure_ = errno;
}

HeldSignals::~HeldSignals() {
  fd_.reset();
  if (stop_ && ending_ == 0) ::raise(SIGTSTP);
  if (ending_ != 0) ::raise(ending_);
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

scrivel::Status HeldSignals::ready() const {
  if (failure_ != 0) return scrivel::fail(scrivel::Error::from_errno(failure_));
  return {};
}

bool HeldSignals::take_stop() {
  return std::exchange(stop_, false);
}

std::vector<int> HeldSignals::take() {
  std::vector<int> came;
  signalfd_siginfo info{};
  while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int signal = static_cast<int>(info.ssi_signo);
    if (signal == SIGCHLD) continue;
    if (signal == SIGTSTP) {
      stop_ = true;
      continue;
    }
    came.push_back(signal);
    if (ending_ == 0) ending_ = signal;
  }
  return came;
}

}  // namespace tinct_scrivel
