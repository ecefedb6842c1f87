// SPDX-License-Identifier: MIT
// A program in a pseudo-terminal, over the pty and screen helpers that the tests use too.
#include "session.hpp"

#include <signal.h>

#include <fmt/format.h>
#include <fstream>
#include <thread>

namespace ptytime {
namespace {

// Turns negative once the deadline has passed, so callers compare the result with zero before they
// wait on it.
Millis until(Clock::time_point deadline) {
  return Millis(deadline - Clock::now());
}

Clock::time_point after(Millis span) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(span);
}

scrivel::testing::PtyOptions options_for(Size size) {
  scrivel::testing::PtyOptions options;
  options.rows = size.rows;
  options.columns = size.columns;
  options.env = {"TERM=xterm-256color"};
  return options;
}

}  // namespace

// Members are initialised in the order the class declares them: the clock is read before the child
// is started, so its start-up time counts towards the first paint.
Session::Session(const std::vector<std::string>& argv, Size size)
    : size_(size),
      started_(Clock::now()),
      pty_(argv, options_for(size)),
      screen_(size.rows, size.columns) {}

void Session::send(std::string_view bytes) {
  pty_.send(bytes);
}

void Session::resize(Size size) {
  size_ = size;
  screen_.resize(size.rows, size.columns);
  pty_.resize(size.rows, size.columns);
}

bool Session::read_some(Millis timeout, bool feed_screen) {
  const std::size_t before = pty_.output().size();
  if (!pty_.read_some(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout))) return false;
  // The timestamp is taken before the screen is fed, so parsing never counts as the program's.
  const auto now = Clock::now();
  // A view into the pty's own buffer, so every use of it has to come before discard_output below.
  const std::string_view fresh = std::string_view(pty_.output()).substr(before);
  if (fresh.empty()) return true;  // interrupted: nothing came, but more may
  last_byte_ = now;
  unread_bytes_ += fresh.size();
  if (feed_screen) screen_.feed(fresh);
  if (!watched_.empty() && !watched_seen_) {
    tail_.append(fresh);
    watched_seen_ = tail_.find(watched_) != std::string::npos;
    // Keeping as many bytes as the text has is enough for a match split over two reads: for
    // "done", a tail ending in "do" still matches when "ne" arrives.
    if (tail_.size() > watched_.size()) tail_.erase(0, tail_.size() - watched_.size());
  }
  pty_.discard_output();
  return true;
}

std::optional<Burst> Session::next_burst(Millis quiet, Millis timeout) {
  unread_bytes_ = 0;
  const auto deadline = after(timeout);
  // A read that was interrupted succeeds with no bytes, so this loops until a byte has really
  // come.
  while (unread_bytes_ == 0) {
    const Millis left = until(deadline);
    if (left <= Millis(0) || !read_some(left, false)) return std::nullopt;
  }
  // Silence normally ends the burst; if the deadline ends it first, what came so far is still
  // returned as a burst.
  while (until(deadline) > Millis(0) && read_some(quiet, false)) {
  }
  return Burst{last_byte_, unread_bytes_};
}

std::optional<Burst> Session::first_paint(Millis quiet, Millis timeout) {
  const auto deadline = after(timeout);
  std::size_t bytes = 0;
  while (until(deadline) > Millis(0)) {
    unread_bytes_ = 0;
    if (!read_some(until(deadline), true)) return std::nullopt;
    while (until(deadline) > Millis(0) && read_some(quiet, true)) {
    }
    // Bytes of the earlier, partial bursts stay in the total, while the time returned is that of
    // the last byte read, without the silence after it.
    bytes += unread_bytes_;
    if (!screen_.row(0).empty() && !screen_.row(size_.rows - 1).empty()) {
      return Burst{last_byte_, bytes};
    }
  }
  return std::nullopt;
}

std::optional<Burst> Session::burst_showing(std::string_view text, Millis quiet, Millis timeout) {
  watched_ = text;
  tail_.clear();
  watched_seen_ = false;
  const auto deadline = after(timeout);
  std::size_t bytes = 0;
  std::optional<Burst> burst;
  while (!watched_seen_ && until(deadline) > Millis(0)) {
    // Each call resets the unread count, hence the separate sum. The burst holding the text is
    // read to its end, so the time is that of its last byte, not of the match.
    burst = next_burst(quiet, until(deadline));
    if (!burst) break;
    bytes += burst->bytes;
  }
  watched_.clear();
  if (!burst || !watched_seen_) return std::nullopt;
  return Burst{burst->last_byte, bytes};
}

void Session::drain(Millis span) {
  const auto deadline = after(span);
  while (until(deadline) > Millis(0)) read_some(until(deadline), false);
}

Clock::time_point Session::settle(Millis quiet, Millis timeout) {
  const auto deadline = after(timeout);
  while (until(deadline) > Millis(0) && read_some(quiet, false)) {
  }
  // If nothing arrived during this call, this is the time of an earlier byte, possibly one from
  // before the wait.
  return last_byte_;
}

std::optional<long> Session::peak_rss_kib() const {
  std::ifstream status(fmt::format("/proc/{}/status", pty_.pid()));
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
  const auto status =
      pty_.wait_exit(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
  if (!status) return -SIGKILL;  // killed once the time was up
  // An exit with code 3 gives 3, an end by signal 15 gives -15.
  return status->exited ? status->code : -status->code;
}

}  // namespace ptytime
