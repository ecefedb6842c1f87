// Starting a program in a pseudo-terminal and reading what it writes, with bounded waits.
#include "session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace ptytime {
namespace {

timespec to_timespec(Millis span) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
  if (ns <= 0) return {0, 0};
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

Millis until(Clock::time_point deadline) {
  return Millis(deadline - Clock::now());
}

}  // namespace

Session::Session(const std::vector<std::string>& argv, Size size) : size_(size) {
  vterm_ = vterm_new(size.rows, size.columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  winsize window{};
  window.ws_row = size.rows;
  window.ws_col = size.columns;
  started_ = Clock::now();
  pid_ = ::forkpty(&master_, nullptr, nullptr, &window);
  if (pid_ < 0) throw std::runtime_error(fmt::format("forkpty: {}", std::strerror(errno)));
  if (pid_ == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::execvp(args[0], args.data());
    const std::string message = fmt::format("exec {}: {}\n", argv[0], std::strerror(errno));
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

Session::~Session() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vterm_);
}

void Session::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(fmt::format("pty write: {}", std::strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Session::resize(Size size) {
  size_ = size;
  vterm_set_size(vterm_, size.rows, size.columns);
  winsize window{};
  window.ws_row = size.rows;
  window.ws_col = size.columns;
  if (::ioctl(master_, TIOCSWINSZ, &window) != 0) {
    throw std::runtime_error(fmt::format("TIOCSWINSZ: {}", std::strerror(errno)));
  }
}

bool Session::read_some(Millis timeout, bool feed_screen) {
  pollfd fd{master_, POLLIN, 0};
  const timespec limit = to_timespec(timeout);
  const int ready = ::ppoll(&fd, 1, &limit, nullptr);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  char chunk[65536];
  const ssize_t n = ::read(master_, chunk, sizeof chunk);
  // The timestamp is taken before the screen is fed, so parsing never counts as the program's.
  const auto now = Clock::now();
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;  // EIO: the child side is closed
  last_byte_ = now;
  unread_bytes_ += static_cast<std::size_t>(n);
  if (feed_screen) vterm_input_write(vterm_, chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<Burst> Session::next_burst(Millis quiet, Millis timeout) {
  unread_bytes_ = 0;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  while (unread_bytes_ == 0) {
    const Millis left = until(deadline);
    if (left <= Millis(0) || !read_some(left, false)) return std::nullopt;
  }
  while (until(deadline) > Millis(0) && read_some(quiet, false)) {
  }
  return Burst{last_byte_, unread_bytes_};
}

std::optional<Burst> Session::first_paint(Millis quiet, Millis timeout) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  std::size_t bytes = 0;
  while (until(deadline) > Millis(0)) {
    unread_bytes_ = 0;
    if (!read_some(until(deadline), true)) return std::nullopt;
    while (until(deadline) > Millis(0) && read_some(quiet, true)) {
    }
    bytes += unread_bytes_;
    if (row_has_text(0) && row_has_text(size_.rows - 1)) return Burst{last_byte_, bytes};
  }
  return std::nullopt;
}

void Session::drain(Millis span) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(span);
  while (until(deadline) > Millis(0)) read_some(until(deadline), false);
}

Clock::time_point Session::settle(Millis quiet, Millis timeout) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  while (until(deadline) > Millis(0) && read_some(quiet, false)) {
  }
  return last_byte_;
}

bool Session::row_has_text(int row) const {
  char text[4096];
  const VTermRect rect{row, row + 1, 0, size_.columns};
  const std::size_t n = vterm_screen_get_text(screen_, text, sizeof text, rect);
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != ' ') return true;
  }
  return false;
}

std::optional<long> Session::peak_rss_kib() const {
  std::ifstream status(fmt::format("/proc/{}/status", pid_));
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kib = 0;
      if (status >> kib) return kib;
    }
  }
  return std::nullopt;
}

int Session::wait_exit(Millis timeout) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (until(deadline) <= Millis(0)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    // Keep the pty drained so a child writing its last screen never blocks.
    if (!read_some(Millis(10), false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace ptytime
