// SPDX-License-Identifier: MIT
// Putting the terminal into the pager's state and back: raw mode, the alternate screen and the
// hidden cursor; giving the terminal back when a fatal stop or an ending signal cuts in, and
// around a stop (SIGTSTP) until the process is continued.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "scrivel/base/system_io.hpp"
#include "terminal/state.hpp"
#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel::terminal {
namespace {

// DECSET 1049: alternate screen; DECRST 25: hide the cursor; DECRST 7: no autowrap, so a line
// longer than the screen is cut at the right margin instead of running into the rows below (and
// scrolling the fixed header away from the last row).
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// DECSET 25: show the cursor; DECRST 1049: main screen; DECSET 7: autowrap back on.
constexpr std::string_view kLeave = "\x1b[?25h\x1b[?1049l\x1b[?7h";

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the signal handler, so the attributes are complete before the flag says so.
termios saved_attributes{};
int saved_fd = -1;
std::atomic<bool> attributes_remembered{false};
std::atomic<bool> screen_taken{false};

// Set by the job-control handler, served by the input wait.
std::atomic<bool> stop_requested{false};
std::atomic<bool> continued{false};
std::atomic<unsigned> continue_count{0};

void give_back_on_signal(int signal);
void note_job_control(int signal);

struct Caught {
  int signal;
  void (*handler)(int);
};

// The signals the pager catches while it has the terminal.
constexpr Caught kCaught[] = {
    {SIGTERM, give_back_on_signal}, {SIGINT, give_back_on_signal}, {SIGHUP, give_back_on_signal},
    {SIGTSTP, note_job_control},    {SIGCONT, note_job_control},
};

struct sigaction previous_actions[std::size(kCaught)];
bool handlers_installed = false;

// Async-signal-safe calls only (tcsetattr and write to give back, sigaction and raise to end),
// so it is safe whatever the interrupted code was doing.
void give_back_on_signal(int signal) {
  const int saved_errno = errno;
  if (attributes_remembered.load()) ::tcsetattr(saved_fd, TCSANOW, &saved_attributes);
  if (screen_taken.load()) write_unbuffered(STDOUT_FILENO, kLeave);
  // The signal is blocked while this handler runs, so it ends the process as soon as we return.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
  errno = saved_errno;
}

// A stop cannot be served here: giving the terminal back and taking it again is the input
// wait's work, between two events.
void note_job_control(int signal) {
  const int saved_errno = errno;
  if (signal == SIGTSTP) {
    stop_requested.store(true);
  } else {
    continue_count.fetch_add(1);
    continued.store(true);
  }
  wake_input_reader();
  errno = saved_errno;
}

// The handlers are in place exactly while the terminal is in some part of the pager's state.
// A signal the process ignored stays ignored.
void update_signal_handlers() {
  const bool wanted = attributes_remembered.load() || screen_taken.load();
  if (wanted == handlers_installed) return;
  for (std::size_t i = 0; i < std::size(kCaught); ++i) {
    const int signal = kCaught[i].signal;
    if (!wanted) {
      ::sigaction(signal, &previous_actions[i], nullptr);
      continue;
    }
    ::sigaction(signal, nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = kCaught[i].handler;
    // Restarted, so that a write or tcsetattr that a stop cut into goes on after the continue.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) ::sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
  handlers_installed = wanted;
  if (wanted) {
    stop_requested.store(false);
    continued.store(false);
  }
}

// tcsetattr, resumed when a signal cuts into it.
int set_attributes(int fd, const termios& attributes) {
  return retry_interrupted([&] { return ::tcsetattr(fd, TCSANOW, &attributes); });
}

// Raises `signal` with its default action (for a stop signal: stopping the process) and returns
// once that is done; the signal's own handling is put back afterwards. The signal is let
// through for the raise, since a host that reads it from a signalfd has it blocked.
void raise_with_default_action(int signal) {
  struct sigaction default_action {
  }, previous{};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, &previous);
  sigset_t only{}, mask{};
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, &mask);
  ::raise(signal);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(signal, &previous, nullptr);
}

// A job continued in the background must not draw over the shell: as a write to the terminal
// with TOSTOP would, it stops again until it is brought to the foreground. A stop that does not
// happen (the kernel drops it for an orphaned process group) ends the wait.
void wait_for_foreground(int tty) {
  while (::tcgetpgrp(tty) != ::getpgrp()) {
    const unsigned before = continue_count.load();
    raise_with_default_action(SIGTTOU);
    if (continue_count.load() == before) return;
  }
}

// Counts SIGCONT for `wait_for_foreground` while the pager's handlers are off for a stop.
struct ContinueWatch {
  struct sigaction previous {};
  ContinueWatch() {
    struct sigaction action {};
    action.sa_handler = note_job_control;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGCONT, &action, &previous);
  }
  ContinueWatch(const ContinueWatch&) = delete;
  ContinueWatch& operator=(const ContinueWatch&) = delete;
  ~ContinueWatch() { ::sigaction(SIGCONT, &previous, nullptr); }
};

// Raw mode once more over the remembered attributes, which stay the ones to give back: after a
// stop that the pager did not see coming (SIGSTOP), a shell may have reset the terminal.
Status raw_mode_again() {
  termios raw = saved_attributes;
  ::cfmakeraw(&raw);
  if (set_attributes(saved_fd, raw) != 0) return fail_errno();
  return {};
}

}  // namespace

Result<int> controlling_terminal() {
  if (::isatty(STDIN_FILENO)) return STDIN_FILENO;
  static int tty = -1;
  if (tty < 0) {
    tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return fail_errno();
  }
  return tty;
}

Status raw_mode_on() {
  if (attributes_remembered.load()) return {};
  const auto fd = controlling_terminal();
  if (!fd) return fail(fd.error());
  termios attributes{};
  if (::tcgetattr(*fd, &attributes) != 0) return fail_errno();
  termios raw = attributes;
  ::cfmakeraw(&raw);
  // Remembered before the change, so a signal arriving during it still restores.
  saved_attributes = attributes;
  saved_fd = *fd;
  attributes_remembered.store(true);
  update_signal_handlers();
  if (set_attributes(*fd, raw) != 0) {
    const Error error = Error::last_os_error();
    attributes_remembered.store(false);
    update_signal_handlers();
    return fail(error);
  }
  return {};
}

Status raw_mode_off() {
  if (!attributes_remembered.load()) return {};
  if (set_attributes(saved_fd, saved_attributes) != 0) return fail_errno();
  attributes_remembered.store(false);
  update_signal_handlers();
  return {};
}

Status enter_pager_screen() {
  screen_taken.store(true);
  update_signal_handlers();
  put(kEnter);
  return flush();
}

Status leave_pager_screen() {
  put(kLeave);
  auto flushed = flush();
  if (flushed) {
    screen_taken.store(false);
    update_signal_handlers();
  }
  return flushed;
}

void give_back_before_exit() noexcept {
  if (attributes_remembered.load()) {
    ::tcsetattr(saved_fd, TCSANOW, &saved_attributes);
    attributes_remembered.store(false);
  }
  if (screen_taken.load()) {
    put(kLeave);
    (void)flush();
    screen_taken.store(false);
  }
}

Result<bool> serve_stop_and_continue() {
  const bool stop = stop_requested.exchange(false);
  if (!stop && !continued.load()) return false;
  if (stop) {
    if (auto off = raw_mode_off(); !off) return fail(off.error());
    if (auto left = leave_pager_screen(); !left) return fail(left.error());
  }
  {
    const ContinueWatch watch;
    if (stop) raise_with_default_action(SIGTSTP);
    if (const auto tty = controlling_terminal()) wait_for_foreground(*tty);
  }
  continued.store(false);
  if (auto entered = enter_pager_screen(); !entered) return fail(entered.error());
  if (auto raw = attributes_remembered.load() ? raw_mode_again() : raw_mode_on(); !raw) {
    return fail(raw.error());
  }
  return true;
}

Status suspend_now() {
  if (!handlers_installed) {
    raise_with_default_action(SIGTSTP);
    return {};
  }
  stop_requested.store(true);
  const auto served = serve_stop_and_continue();
  if (!served) return fail(served.error());
  // The page is laid out anew on the next wait, as after a stop served there.
  wake_input_reader();
  return {};
}

}  // namespace scrivel::terminal
