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
// The same on the main screen. Leaving it, SGR 0 too: what the last page set would otherwise
// colour the shell's prompt, where the alternate screen's end would have put the colours back.
constexpr std::string_view kEnterMain = "\x1b[?25l\x1b[?7l";
constexpr std::string_view kLeaveMain = "\x1b[0m\x1b[?25h\x1b[?7h";
// DECSET 1000: report presses and releases (the wheel as presses of buttons 64 and 65); DECSET
// 1006: in SGR form, which has no limit on the column. Off in the reverse order.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// Process-wide, since the ending-signal handlers and the exit hook give the terminal back through
// them. The attributes are complete before the flag says so.
termios saved_attributes{};
int saved_fd = -1;
std::atomic<bool> attributes_remembered{false};
std::atomic<bool> screen_taken{false};
// The modes of the screen last taken, kept over a stop so that the continue takes them again.
std::atomic<bool> on_main_screen{false};
std::atomic<bool> mouse_reporting{false};

// What gives back the screen with the modes taken, mouse reporting first. Async-signal-safe.
void write_leave(int fd) noexcept {
  if (mouse_reporting.load()) write_unbuffered(fd, kMouseOff);
  write_unbuffered(fd, on_main_screen.load() ? kLeaveMain : kLeave);
}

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

Status enter_pager_screen(Output& output, ScreenModes modes) {
  on_main_screen.store(!modes.alternate_screen);
  mouse_reporting.store(modes.mouse_reporting);
  return enter_pager_screen_again(output);
}

Status enter_pager_screen_again(Output& output) {
  screen_taken.store(true);
  output.put(on_main_screen.load() ? kEnterMain : kEnter);
  if (mouse_reporting.load()) output.put(kMouseOn);
  return output.flush();
}

Status leave_pager_screen(Output& output) {
  if (!screen_taken.load()) return {};
  if (mouse_reporting.load()) output.put(kMouseOff);
  output.put(on_main_screen.load() ? kLeaveMain : kLeave);
  auto flushed = output.flush();
  if (flushed) screen_taken.store(false);
  return flushed;
}

bool pager_screen_taken() noexcept {
  return screen_taken.load();
}

void give_back_before_exit() noexcept {
  if (attributes_remembered.exchange(false)) {
    (void)set_terminal_attributes(saved_fd, saved_attributes);
  }
  if (screen_taken.exchange(false)) write_leave(STDOUT_FILENO);
}

}  // namespace scrivel::tty
