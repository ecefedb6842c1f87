// SPDX-License-Identifier: MIT
// The stream host run in a pty, with a FIFO the test writes its input into, the screen its
// output paints, and its log: for the tests of content that arrives while the pager runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel::testing {

inline std::string temp_path(std::string_view what) {
  static int id = 0;
  return fmt::format("{}/stream_{}_{}_{}", ::testing::TempDir(), ::getpid(), ++id, what);
}

// A FIFO for the host to read, written from the test. Opening its write end waits (bounded)
// for the host to have opened the other.
class Fifo {
 public:
  Fifo() : path_(temp_path("fifo")) {
    ::unlink(path_.c_str());
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    // A pager that has gone while the test writes must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~Fifo() {
    close();
    ::unlink(path_.c_str());
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  const std::string& path() const { return path_; }

  bool open_for_writing(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd_ < 0) {
      // Without a reader a non-blocking open fails with ENXIO: it is tried again.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ >= 0) break;
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::usleep(2000);
    }
    return true;
  }
  // Writes all of `bytes`, waiting (bounded) while the pipe is full; false once the reader is
  // gone (EPIPE) or the time is up.
  bool write(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (!open_for_writing()) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd entry{fd_, POLLOUT, 0};
      ::poll(&entry, 1, 10);
    }
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

inline std::string numbered(std::string_view prefix, int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += fmt::format("{}{}\n", prefix, i);
  return text;
}

// One run of the stream host in a pty of `rows` by `columns`, and the screen it paints.
class StreamSession {
 public:
  StreamSession(std::vector<std::string> args, int rows = 12, int columns = 60)
      : log_path_(temp_path("log")),
        process_(
            argv(std::move(args)),
            PtyOptions{
                static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(columns), {}, {}}),
        screen_(rows, columns),
        rows_(rows) {}
  ~StreamSession() { ::unlink(log_path_.c_str()); }

  PtyProcess& pty() { return process_; }
  const std::string& output() const { return process_.output(); }
  VtermScreen& screen() { return screen_; }
  std::string row(int index) { return screen_.row(index); }
  std::string bottom_row() { return screen_.row(rows_ - 1); }

  // Reads until the screen the output paints satisfies `painted` (bounded).
  bool wait_screen(const std::function<bool(VtermScreen&)>& painted,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return process_.read_until(
        [&](std::string_view out) {
          screen_.feed(out.substr(fed_));
          fed_ = out.size();
          return painted(screen_);
        },
        timeout);
  }
  bool wait_row(int index, std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return wait_screen([&](VtermScreen& s) { return s.row(index) == text; }, timeout);
  }
  bool wait_bottom_row(std::string_view text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return wait_row(rows_ - 1, text, timeout);
  }
  // Reads for a while with nothing new arriving, and paints it.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
    process_.settle(quiet);
    screen_.feed(std::string_view(output()).substr(fed_));
    fed_ = output().size();
  }

  std::string log() const {
    std::ifstream in(log_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool wait_log(std::string_view needle) {
    for (int i = 0; i < 500; ++i) {
      if (log().find(needle) != std::string::npos) return true;
      process_.settle(std::chrono::milliseconds(10), std::chrono::milliseconds(10));
    }
    return false;
  }
  void quit() {
    process_.send("q");
    EXPECT_EQ(process_.wait_exit(), exited_with(0)) << log();
  }

 private:
  std::vector<std::string> argv(std::vector<std::string> args) {
    args.insert(args.begin(), {SCRIVEL_STREAM_HOST, "--log=" + log_path_});
    return args;
  }

  std::string log_path_;
  PtyProcess process_;
  VtermScreen screen_;
  int rows_;
  std::size_t fed_ = 0;
};

}  // namespace scrivel::testing
