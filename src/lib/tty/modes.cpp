// SPDX-License-Identifier: MIT
// The terminal's modes in the pager's state and back: raw mode, the alternate screen, the hidden
// cursor and no autowrap; and giving them back in one step when the process is about to end.
#include "tty/modes.hpp"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "scrivel/base/controlling_terminal.hpp"
#include "tty/system_calls.hpp"

namespace scrivel::tty {
namespace {

// DECSET 1049: alternate screen; DECRST 25: hide the cursor; DECRST 7: no autowrap, so a line
// longer than the screen is cut at the right margin instead of running into the rows below (and
// scrolling the fixed header away from the last row).
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// DECSET 25: show the cursor; DECRST 1049: main screen; DECSET 7: autowrap back on.
constexpr std::string_view kLeave = "\x1b[?25h\x1b[?1049l\x1b[?7h";

// Process-wide, since the ending-signal handlers and the exit hook give the terminal back through
// them. The attributes are complete before the flag says so.
termios saved_attributes{};
int saved_fd = -1;
std::atomic<bool> attributes_remembered{false};
std::atomic<bool> screen_taken{false};

}  // namespace

Status raw_mode_on(int fd) {
  if (attributes_remembered.load()) return {};
  termios attributes{};
  if (::tcgetattr(fd, &attributes) != 0) return fail_errno();
  termios raw = attributes;
  ::cfmakeraw(&raw);
  // Remembered before the change, so a signal arriving during it still restores.
  saved_attributes = attributes;
  saved_fd = fd;
  attributes_remembered.store(true);
  if (set_terminal_attributes(fd, raw) != 0) {
    const Error error = Error::last_os_error();
    attributes_remembered.store(false);
    return fail(error);
  }
  return {};
}

Status raw_mode_again() {
  if (!attributes_remembered.load()) return fail(Error::other("raw mode was never on"));
  termios raw = saved_attributes;
  ::cfmakeraw(&raw);
  if (set_terminal_attributes(saved_fd, raw) != 0) return fail_errno();
  return {};
}

Status raw_mode_off() {
  if (!attributes_remembered.load()) return {};
  if (set_terminal_attributes(saved_fd, saved_attributes) != 0) return fail_errno();
  attributes_remembered.store(false);
  return {};
}

bool raw_mode_remembered() noexcept {
  return attributes_remembered.load();
}

int raw_mode_descriptor() noexcept {
  return attributes_remembered.load() ? saved_fd : -1;
}

void forget_pager_state() noexcept {
  attributes_remembered.store(false);
  screen_taken.store(false);
}

Status enter_pager_screen(Output& output) {
  screen_taken.store(true);
  output.put(kEnter);
  return output.flush();
}

Status leave_pager_screen(Output& output) {
  output.put(kLeave);
  auto flushed = output.flush();
  if (flushed) screen_taken.store(false);
  return flushed;
}

void give_back_before_exit() noexcept {
  if (attributes_remembered.exchange(false)) {
    (void)set_terminal_attributes(saved_fd, saved_attributes);
  }
  if (screen_taken.exchange(false)) write_unbuffered(STDOUT_FILENO, kLeave);
}

}  // namespace scrivel::tty
