// SPDX-License-Identifier: MIT
// The viewer in a pty: started with this build's programs first on PATH and the variables that
// would change tinct's output unset, and its output fed to a libvterm screen as it comes.
#include "viewer_in_pty.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace tinct_scrivel::testing {

namespace fs = std::filesystem;

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "tinct-scrivel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string Scratch::write(const std::string& name, std::string_view bytes) const {
  const fs::path path = dir_ / name;
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

ViewerInPty::ViewerInPty(const std::vector<std::string>& argv, const Scratch& scratch,
                         std::uint16_t rows, std::uint16_t columns)
    : rows_(rows) {
  scrivel::testing::PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  const std::string bin = fs::path(TINCT_SCRIVEL).parent_path().string();
  options.env = {"PATH=" + bin + ":/usr/bin:/bin",
                 "TINCT_CACHE_DIR=" + scratch.path("cache"),
                 "TINCT_CACHE",
                 "TINCT_CACHE_MAX",
                 "TINCT_THEME",
                 "COLORTERM",
                 "NO_COLOR",
                 "COLUMNS",
                 "LINES",
                 "TINCT_ROW_MAP_FD",
                 "TINCT_INPUT_FD",
                 "EDITOR=false"};
  screen_ = std::make_unique<scrivel::testing::VtermScreen>(rows, columns);
  std::vector<std::string> program = argv;
  if (!program.empty() && program[0] == "tinct-scrivel") program[0] = TINCT_SCRIVEL;
  process_ = std::make_unique<scrivel::testing::PtyProcess>(program, options);
}

bool ViewerInPty::resize(std::uint16_t rows, std::uint16_t columns) {
  // What came before the resize is painted at the old size.
  process_->read_some(std::chrono::milliseconds(0));
  screen_->feed(std::string_view(process_->output()).substr(fed_));
  fed_ = process_->output().size();
  const std::size_t from = fed_;
  rows_ = rows;
  screen_->resize(rows, columns);
  process_->resize(rows, columns);
  // The screen that follows is the resize's: no key has been sent since. Whatever comes right
  // after it (a key served just before the resize was seen) is waited out too.
  const bool drawn = wait_until([&](const scrivel::testing::VtermScreen&) {
    return std::string_view(process_->output()).find("\x1b[2J", from) != std::string_view::npos;
  });
  settle();
  return drawn;
}

void ViewerInPty::settle() {
  process_->settle(50ms, 2s);
  screen_->feed(std::string_view(process_->output()).substr(fed_));
  fed_ = process_->output().size();
}

bool ViewerInPty::wait_until(const std::function<bool(const scrivel::testing::VtermScreen&)>& done,
                             std::chrono::milliseconds timeout) {
  return process_->read_until(
      [&](std::string_view out) {
        screen_->feed(out.substr(fed_));
        fed_ = out.size();
        return done(*screen_);
      },
      timeout);
}

std::string ViewerInPty::served(std::string_view keys) {
  const std::size_t from = process_->output().size();
  send(keys);
  // A lone Esc is Esc only once the escape wait has passed without a byte after it.
  if (keys.ends_with('\x1b')) process_->settle(80ms, 1s);
  send("=");
  const int bottom = rows_ - 1;
  // The message drawn after these keys, not one left on the screen from before.
  const bool shown = wait_until([&](const scrivel::testing::VtermScreen& screen) {
    const std::string_view out = std::string_view(process_->output()).substr(from);
    const std::string row = screen.row(bottom);
    return (row.starts_with("lines ") || row.starts_with("rows ") ||
            row.starts_with("past the end")) &&
           out.find("\x1b[2K" + row) != std::string_view::npos;
  });
  // A screen drawn right after it (the = after a screen that kept the message) is taken too.
  settle();
  return shown ? row(bottom) : "(no position message) " + text();
}

std::string text_after_gutter(std::string_view row) {
  constexpr std::string_view kBar = "\u2502 ";
  const std::size_t bar = row.find(kBar);
  if (bar == std::string_view::npos || bar > 6) return std::string(row);
  return std::string(row.substr(bar + kBar.size()));
}

int gutter_number(std::string_view row) {
  const std::size_t bar = row.find("\u2502");
  if (bar == std::string_view::npos || bar > 6) return 0;
  int number = 0;
  for (const char c : row.substr(0, bar)) {
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace tinct_scrivel::testing
