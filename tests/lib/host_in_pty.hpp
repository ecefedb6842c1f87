// SPDX-License-Identifier: MIT
// The pager's test host run in a pty: its screens (each ends with the footer line), its keys and
// its callbacks' log, for the tests that drive the pager from the terminal's side.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel::testing {

inline constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
inline constexpr std::string_view kLeave = "\x1b[?25h\x1b[?1049l\x1b[?7h";
inline constexpr std::string_view kFooter = "the footer";

inline std::string fixture(std::string_view name) {
  return fmt::format("{}/{}", SCRIVEL_FIXTURES, name);
}

inline std::size_t count(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// One run of the test host in a pty, with its log file.
class Host {
 public:
  explicit Host(std::vector<std::string> args, std::uint16_t rows = 24, std::uint16_t columns = 80)
      : log_path_(
            fmt::format("{}/pager_host_{}_{}.log", ::testing::TempDir(), ::getpid(), next_id())),
        process_(argv(std::move(args)), PtyOptions{rows, columns, {}, {}}) {}
  ~Host() { ::unlink(log_path_.c_str()); }

  PtyProcess& pty() { return process_; }
  const std::string& output() const { return process_.output(); }

  // Each screen ends with the footer line, so the footer count is the count of screens drawn.
  std::size_t screens() const { return count(output(), kFooter); }
  bool wait_screens(std::size_t n) {
    return process_.read_until([&](std::string_view out) { return count(out, kFooter) >= n; });
  }
  // Sends `keys` and waits for the screen they cause.
  bool press(std::string_view keys) {
    const std::size_t before = screens();
    process_.send(keys);
    return wait_screens(before + 1);
  }

  std::string log() const {
    std::ifstream in(log_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool wait_for_text(std::string_view text) { return process_.wait_for(text); }
  bool wait_log(std::string_view needle) {
    for (int i = 0; i < 500; ++i) {
      if (log().find(needle) != std::string::npos) return true;
      process_.settle(10ms, 10ms);
    }
    return false;
  }

 private:
  static int next_id() {
    static int id = 0;
    return ++id;
  }
  std::vector<std::string> argv(std::vector<std::string> args) {
    args.insert(args.begin(), {SCRIVEL_PAGER_HOST, "--log=" + log_path_});
    return args;
  }

  std::string log_path_;
  PtyProcess process_;
};

// A host with every option on, and the screen its output paints.
struct Reader {
  Host host;
  VtermScreen screen;

  Reader(std::vector<std::string> args, int rows, int columns)
      : host(with_reading(std::move(args)), static_cast<std::uint16_t>(rows),
             static_cast<std::uint16_t>(columns)),
        screen(rows, columns) {
    EXPECT_TRUE(host.wait_screens(1)) << host.output();
    screen.feed(host.output());
  }
  static std::vector<std::string> with_reading(std::vector<std::string> args) {
    args.push_back("--reading");
    return args;
  }
  // Sends keys and paints the screens they cause: one or several, as the keys of one write may
  // be drawn one by one.
  bool press(std::string_view keys) {
    const std::size_t seen = host.output().size();
    const bool drawn = host.press(keys);
    if (keys.size() > 1) host.pty().settle(50ms, 2s);
    screen.feed(std::string_view(host.output()).substr(seen));
    return drawn;
  }
  void quit() {
    host.pty().send("q");
    EXPECT_EQ(host.pty().wait_exit(), exited_with(0));
  }
};

// Whether two sets of terminal attributes are the same modes.
inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

inline std::string move(int row) {
  return fmt::format("\x1b[{};1H", row);
}

}  // namespace scrivel::testing
