// SPDX-License-Identifier: MIT
// The pager's signal policy: what it catches while it holds the terminal, what each handler does,
// and the serving of a stop and a continue between two events.
#include "tty/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "scrivel/base/signal_action.hpp"
#include "tty/modes.hpp"

namespace scrivel::tty {
namespace {

// Process-wide, since the handlers reach nothing else: where to write to wake the input wait,
// and the stop and continue they noted.
std::atomic<int> wake_write_end{-1};
// The output of the record whose input wait that is, for `serve_stop_now`.
std::atomic<Output*> waiting_output{nullptr};
std::atomic<bool> stop_requested{false};
std::atomic<bool> continued{false};
std::atomic<unsigned> continue_count{0};

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGABRT};

void wake_input_wait() noexcept {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; one is all the reader needs.
  if (const int fd = wake_write_end.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved_errno;
}

void on_window_change(int) {
  wake_input_wait();
}

// Async-signal-safe calls only, so it is safe whatever the interrupted code was doing.
void give_back_on_signal(int signal) {
  const int saved_errno = errno;
  give_back_before_exit();
  // The signal is blocked while this handler runs, so it ends the process as soon as we return.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
  errno = saved_errno;
}

// A stop cannot be served here: giving the terminal back and taking it again is the input
// wait's work, between two events. A continue cancels a stop that is not served yet: the stop
// would otherwise wait for a continue that has come and gone.
void note_job_control(int signal) {
  const int saved_errno = errno;
  if (signal == SIGTSTP) {
    stop_requested.store(true);
  } else {
    stop_requested.store(false);
    continue_count.fetch_add(1);
    continued.store(true);
  }
  wake_input_wait();
  errno = saved_errno;
}

void give_back_at_exit() {
  give_back_before_exit();
}

// Raises `signal` with its default action (for a stop signal: stopping the process) and returns
// once that is done; the signal's own handling is put back afterwards.
void raise_with_default_action(int signal) {
  const ScopedSignalAction default_action(signal, SIG_DFL);
  ::raise(signal);
}

// Stops the process as SIGTSTP's default action does, unless a continue has been counted since
// `continues`. The stop is made pending (blocked) before the count is checked: a continue that
// comes after the check then discards it, as the kernel discards a pending stop, and one that
// came before was counted on the way back from a system call.
void stop_unless_continued_since(unsigned continues) {
  sigset_t stop_only, before;
  ::sigemptyset(&stop_only);
  ::sigaddset(&stop_only, SIGTSTP);
  ::pthread_sigmask(SIG_BLOCK, &stop_only, &before);
  const ScopedSignalAction default_stop(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  if (continue_count.load() != continues) {
    // Ignoring a pending signal discards it.
    const ScopedSignalAction drop_the_stop(SIGTSTP, SIG_IGN);
  }
  // The stop, if it is still pending, happens here.
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void SignalPolicy::install() {
  if (!undo_.empty()) return;
  undo_.reserve(16);
  stop_requested.store(false);
  continued.store(false);
  struct sigaction action {};
  // Restarted, so that a write or tcsetattr that a stop cut into goes on after the continue.
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  // No handler cuts into another: a continue that cut into the stop's handler would be undone
  // by it, though it came after the stop.
  for (const int other : kEndingSignals) ::sigaddset(&action.sa_mask, other);
  ::sigaddset(&action.sa_mask, SIGTSTP);
  ::sigaddset(&action.sa_mask, SIGCONT);
  ::sigaddset(&action.sa_mask, SIGWINCH);
  const auto catch_signal = [&](int signal, void (*handler)(int), bool unless_ignored) {
    struct sigaction current {};
    if (unless_ignored && ::sigaction(signal, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN) {
      return;
    }
    action.sa_handler = handler;
    ScopedSignalAction changed(signal, action);
    if (!changed.installed()) return;
    undo_.emplace_back([held = std::move(changed)]() mutable { held.restore(); });
  };
  catch_signal(SIGWINCH, on_window_change, false);
  catch_signal(SIGCONT, note_job_control, false);
  catch_signal(SIGTSTP, note_job_control, true);
  for (const int signal : kEndingSignals) {
    catch_signal(signal, give_back_on_signal, signal != SIGABRT);
  }
  // An exception that nothing catches: the terminal goes back before the abort.
  const std::terminate_handler outer = std::set_terminate([] {
    give_back_before_exit();
    std::abort();
  });
  undo_.emplace_back([outer] { std::set_terminate(outer); });
  // std::exit from a callback. An exit hook cannot be taken back, so it is registered once and
  // does nothing while the terminal is not held.
  static const bool exit_hook = std::atexit(give_back_at_exit) == 0;
  (void)exit_hook;
}

void SignalPolicy::uninstall() noexcept {
  while (!undo_.empty()) {
    undo_.back()();
    undo_.pop_back();
  }
}

void set_input_wait(int wake_write_end_fd, Output* output) noexcept {
  waiting_output.store(output);
  wake_write_end.store(wake_write_end_fd);
}

void wait_for_foreground(int tty) {
  while (::tcgetpgrp(tty) != ::getpgrp()) {
    const unsigned before = continue_count.load();
    raise_with_default_action(SIGTTOU);
    if (continue_count.load() == before) return;
  }
}

Status serve_stop_now() {
  // A host that reads SIGTSTP from a signalfd has it blocked: it is let through for the stop.
  sigset_t stop_only, before;
  ::sigemptyset(&stop_only);
  ::sigaddset(&stop_only, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop_only, &before);
  Status served;
  Output* const output = waiting_output.load();
  if (const int tty = raw_mode_descriptor();
      tty < 0 || wake_write_end.load() < 0 || output == nullptr) {
    stop_unless_continued_since(continue_count.load());
  } else {
    stop_requested.store(true);
    if (auto taken = serve_stop_and_continue(tty, *output); !taken) served = fail(taken.error());
    // The page is laid out anew at the next wait, as after a stop served there.
    wake_input_wait();
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return served;
}

Result<bool> serve_stop_and_continue(int tty, Output& output) {
  // Read before the stop is taken: a continue counted after it cancels the stop.
  const unsigned continues = continue_count.load();
  const bool stop = stop_requested.exchange(false);
  if (!stop && !continued.load()) return false;
  // A pager whose first screen is still to come has no screen to take again.
  const bool had_screen = pager_screen_taken();
  if (stop) {
    if (auto off = raw_mode_off(); !off) return fail(off.error());
    if (auto left = leave_pager_screen(output); !left) return fail(left.error());
    stop_unless_continued_since(continues);
  }
  wait_for_foreground(tty);
  continued.store(false);
  if (had_screen) {
    if (auto entered = enter_pager_screen_again(output); !entered) return fail(entered.error());
  }
  if (auto raw = raw_mode_remembered() ? raw_mode_again() : raw_mode_on(tty); !raw) {
    return fail(raw.error());
  }
  return true;
}

}  // namespace scrivel::tty
