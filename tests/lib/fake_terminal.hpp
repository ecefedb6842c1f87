// Stands in for the terminal layer's system calls: records every write(2) on standard output and
// answers size queries with a chosen size, or fails them from a chosen query on.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/system.hpp"

namespace scrivel::testing {

struct FakeTerminal {
  static inline std::vector<std::string> writes;
  static inline std::uint16_t rows = 24;
  static inline std::uint16_t columns = 80;
  static inline int queries = 0;
  static inline int failing_query = 0;  // 1 fails the first query; 0 fails none

  static ssize_t write(int fd, const void* data, std::size_t size) {
    if (fd != STDOUT_FILENO) return ::write(fd, data, size);
    writes.emplace_back(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }

  static int window_size(int, winsize* size) {
    ++queries;
    if (failing_query != 0 && queries >= failing_query) {
      errno = EIO;
      return -1;
    }
    size->ws_row = rows;
    size->ws_col = columns;
    return 0;
  }

  static std::string written() {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
};

// A test fixture that routes the terminal layer through FakeTerminal for the test's length.
class WithFakeTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = terminal::system_calls();
    terminal::system_calls().write = FakeTerminal::write;
    terminal::system_calls().window_size = FakeTerminal::window_size;
    FakeTerminal::writes.clear();
    FakeTerminal::rows = 24;
    FakeTerminal::columns = 80;
    FakeTerminal::queries = 0;
    FakeTerminal::failing_query = 0;
  }
  void TearDown() override { terminal::system_calls() = saved_; }

 private:
  terminal::SystemCalls saved_{};
};

}  // namespace scrivel::testing
