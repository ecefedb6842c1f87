// Putting the terminal into the pager's state and back: raw mode, the alternate screen and the
// hidden cursor, and giving the terminal back when a fatal stop or an ending signal cuts in.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "terminal/state.hpp"
#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel::terminal {
namespace {

// DECSET 1049: alternate screen; DECRST 25: hide the cursor.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
// DECSET 25: show the cursor; DECRST 1049: main screen.
constexpr std::string_view kLeave = "\x1b[?25h\x1b[?1049l";

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the signal handler, so the attributes are complete before the flag says so.
termios saved_attributes{};
int saved_fd = -1;
std::atomic<bool> attributes_remembered{false};
std::atomic<bool> screen_taken{false};

struct sigaction previous_actions[std::size(kEndingSignals)];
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

// The handlers are in place exactly while the terminal is in some part of the pager's state.
// A signal the process ignored stays ignored.
void update_signal_handlers() {
  const bool wanted = attributes_remembered.load() || screen_taken.load();
  if (wanted == handlers_installed) return;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    const int signal = kEndingSignals[i];
    if (!wanted) {
      ::sigaction(signal, &previous_actions[i], nullptr);
      continue;
    }
    ::sigaction(signal, nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = give_back_on_signal;
    ::sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) ::sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
  handlers_installed = wanted;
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
  if (::tcsetattr(*fd, TCSANOW, &raw) != 0) {
    const Error error = Error::last_os_error();
    attributes_remembered.store(false);
    update_signal_handlers();
    return fail(error);
  }
  return {};
}

Status raw_mode_off() {
  if (!attributes_remembered.load()) return {};
  if (::tcsetattr(saved_fd, TCSANOW, &saved_attributes) != 0) return fail_errno();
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

}  // namespace scrivel::terminal
