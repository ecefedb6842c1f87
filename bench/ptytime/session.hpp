// SPDX-License-Identifier: MIT
// A program running in a pseudo-terminal, with every byte it writes timestamped as it arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace ptytime {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

struct Size {
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
};

// The end of one burst of output: when its last byte arrived, and how many bytes it held.
struct Burst {
  Clock::time_point last_byte;
  std::size_t bytes = 0;
};

class Session {
 public:
  // The child is killed if it still runs when the session ends.
  Session(const std::vector<std::string>& argv, Size size);

  Clock::time_point started() const { return started_; }

  void send(std::string_view bytes);
  // Sets the window size; the kernel signals the child's foreground process group.
  void resize(Size size);

  // Waits up to `timeout` for output to start, then reads until nothing more arrives for
  // `quiet`. Nothing when no byte came in time.
  std::optional<Burst> next_burst(Millis quiet, Millis timeout);
  // Like next_burst, but only a burst after which the screen's top and bottom rows both hold
  // text counts as a paint; bursts before it (mode changes, a partial screen) are read past.
  std::optional<Burst> first_paint(Millis quiet, Millis timeout);
  // Like next_burst, but reads burst after burst until one has shown `text`: for a program that
  // answers at once and only later with what was asked (a search's message, say).
  std::optional<Burst> burst_showing(std::string_view text, Millis quiet, Millis timeout);
  // Reads whatever arrives during `span` and throws it away.
  void drain(Millis span);
  // Reads until nothing arrives for `quiet` (or `timeout` passes); when the last byte came.
  Clock::time_point settle(Millis quiet, Millis timeout);

  // The child's peak resident set, from /proc, while it still runs.
  std::optional<long> peak_rss_kib() const;
  // Waits for the child to end (killing it after `timeout`); its exit status, or -signal.
  int wait_exit(Millis timeout);

 private:
  // Reads what is there within `timeout`; false on silence or when the child side closed.
  bool read_some(Millis timeout, bool feed_screen);

  Size size_;
  Clock::time_point started_;
  scrivel::testing::PtyProcess pty_;
  scrivel::testing::VtermScreen screen_;
  Clock::time_point last_byte_;
  std::size_t unread_bytes_ = 0;
  // What burst_showing looks for, the last bytes read (a match may span two reads), and
  // whether it came.
  std::string watched_;
  std::string tail_;
  bool watched_seen_ = false;
};

}  // namespace ptytime
