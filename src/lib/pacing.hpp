// SPDX-License-Identifier: MIT
// When the screen is drawn for what arrives between keys: the first screen, at most one screen a
// frame while lines pour in, and the progress row a few times a second.
#pragma once

#include <chrono>
#include <string>

namespace scrivel {

struct Pacing {
  using Clock = std::chrono::steady_clock;
  // At most this often the screen is drawn for arriving lines: 60 screens a second.
  static constexpr std::chrono::microseconds kFrame{16'667};
  // The progress row is written again at most this often.
  static constexpr std::chrono::milliseconds kProgressEvery{250};
  // A first screen that the input does not fill, and that does not end, is shown after this,
  // with what has come.
  static constexpr std::chrono::milliseconds kFirstScreenWait{100};

  Clock::time_point began = Clock::now();
  Clock::time_point last_draw{};
  Clock::time_point last_progress{};
  // What is drawn no longer matches the content: lines came onto the screen, or a task changed it.
  bool dirty = false;
  // The input has just ended: its last lines are drawn without waiting for the frame.
  bool draw_at_once = false;

  void drawn(Clock::time_point now) {
    last_draw = now;
    dirty = false;
    draw_at_once = false;
  }
};

}  // namespace scrivel
