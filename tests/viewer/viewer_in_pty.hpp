// SPDX-License-Identifier: MIT
// The viewer with this build's tinct, in a pseudo-terminal of its own, and the screen its output
// paints: what the reader sees, with every wait bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace tinct_scrivel::testing {

using namespace std::chrono_literals;

// A directory of files for one test, removed with it; tinct's cache lives in it too.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Writes `bytes` to the file `name` and returns its path.
  std::string write(const std::string& name, std::string_view bytes) const;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

class ViewerInPty {
 public:
  // Runs `argv` (a program by its path and its arguments; "tinct-scrivel" is this build's) in a
  // pty of `rows` by `columns`, with this build's programs first on PATH and tinct's cache in
  // `scratch`.
  ViewerInPty(const std::vector<std::string>& argv, const Scratch& scratch, std::uint16_t rows,
              std::uint16_t columns);

  void send(std::string_view keys) { process_->send(keys); }
  // The window's new size, for the viewer and for the screen it paints; waits until the viewer
  // has begun the screen for it (false when it did not within the time). A key sent after it is
  // served on the new layout.
  bool resize(std::uint16_t rows, std::uint16_t columns);

  // Feeds what comes to the screen until `done` holds of it; false after `timeout`.
  bool wait_until(const std::function<bool(const scrivel::testing::VtermScreen&)>& done,
                  std::chrono::milliseconds timeout = 10s);
  // Reads until nothing has come for a moment (bounded), and paints it.
  void settle();
  // Sends `keys`, then = and waits for the position message: once it shows, the keys have
  // been served, any run of tinct they caused among them. The message it showed.
  std::string served(std::string_view keys);

  const scrivel::testing::VtermScreen& screen() const { return *screen_; }
  std::string text() const { return screen_->text(); }
  std::string row(int index) const { return screen_->row(index); }
  scrivel::testing::PtyProcess& process() { return *process_; }
  std::uint16_t rows() const { return rows_; }

 private:
  std::unique_ptr<scrivel::testing::PtyProcess> process_;
  std::unique_ptr<scrivel::testing::VtermScreen> screen_;
  std::size_t fed_ = 0;
  std::uint16_t rows_;
};

// The text of a content row after its gutter ("  12 │ "), or the whole row without one.
std::string text_after_gutter(std::string_view row);
// The file line number in a row's gutter; 0 for a continuation row or a row without one.
int gutter_number(std::string_view row);

}  // namespace tinct_scrivel::testing
