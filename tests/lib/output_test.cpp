// SPDX-License-Identifier: MIT
// The output buffer of the process's own terminal record, through the write(2) call of its
// system-call table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scrivel/base/system_io.hpp"
#include "scrivel/terminal.hpp"
#include "tty/real_terminal.hpp"
#include "tty/system_calls.hpp"

namespace {

// What reached write(2) for standard output. The seam is a plain function pointer, so what it
// writes to lives here.
std::string written;

ssize_t write_all_of_it(int, const void* data, std::size_t size) {
  written.append(static_cast<const char*>(data), size);
  return static_cast<ssize_t>(size);
}

// Writes at most three bytes a call and is interrupted every other call.
ssize_t write_in_bits(int, const void* data, std::size_t size) {
  static int calls = 0;
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  const std::size_t n = std::min<std::size_t>(size, 3);
  written.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

ssize_t write_failing(int, const void*, std::size_t) {
  errno = EPIPE;
  return -1;
}

// Takes no byte, as write(2) may for a device that is gone.
ssize_t write_nothing(int, const void*, std::size_t) {
  return 0;
}

// The write a record made with `write_through_current` makes: a test changes it between flushes.
scrivel::WriteCall current_write = write_all_of_it;

ssize_t write_through_current(int fd, const void* data, std::size_t size) {
  return current_write(fd, data, size);
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override { written.clear(); }

  // A record of the real terminal whose writes go through `write`.
  static scrivel::Terminal writing_through(scrivel::WriteCall write) {
    scrivel::tty::SystemCalls calls = scrivel::tty::real_system_calls();
    calls.write = write;
    return scrivel::tty::real_terminal(calls);
  }
};

TEST_F(Output, AFlushCarriesOnThroughShortAndInterruptedWrites) {
  scrivel::Terminal terminal = writing_through(write_in_bits);
  terminal.write("0123456789");
  terminal.write("\x1b[42;1H");
  ASSERT_TRUE(terminal.flush());
  EXPECT_EQ(written, "0123456789\x1b[42;1H");
}

TEST_F(Output, AFailedFlushReportsTheErrorAndDropsWhatItHeld) {
  const struct {
    const char* name;
    scrivel::WriteCall write;
    scrivel::Error error;
  } cases[] = {
      {"a write that fails", write_failing, scrivel::Error::from_errno(EPIPE)},
      // Retrying would spin for ever.
      {"a write that takes nothing", write_nothing,
       scrivel::Error::of_kind(scrivel::ErrorKind::Other, "failed to write whole buffer")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    written.clear();
    current_write = c.write;
    scrivel::Terminal terminal = writing_through(write_through_current);
    terminal.write("half a screen");
    const auto flushed = terminal.flush();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), c.error);

    current_write = write_all_of_it;
    terminal.write("next");
    ASSERT_TRUE(terminal.flush());
    EXPECT_EQ(written, "next");
  }
}

TEST_F(Output, AFlushOfNothingWritesNothing) {
  scrivel::Terminal terminal = writing_through([](int, const void*, std::size_t) -> ssize_t {
    ADD_FAILURE() << "write(2) called";
    return 0;
  });
  ASSERT_TRUE(terminal.flush());
}

// Reads `fd` into `received` on a thread of its own, after `delay`, `chunk` bytes a read, until
// `size` bytes came or nothing comes for five seconds.
std::thread read_into(std::string& received, int fd, std::size_t size,
                      std::chrono::milliseconds delay, std::size_t chunk) {
  return std::thread([&received, fd, size, delay, chunk] {
    std::this_thread::sleep_for(delay);
    pollfd readable{fd, POLLIN, 0};
    std::vector<char> buffer(chunk);
    while (received.size() < size && ::poll(&readable, 1, 5000) > 0) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) received.append(buffer.data(), static_cast<std::size_t>(n));
    }
  });
}

TEST(WriteAll, WaitsForAFullNonBlockingDescriptorToTakeMore) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  // Several times what a pipe holds, so the writer meets EAGAIN many times over.
  const std::string bytes(1 << 20, 'b');
  std::string received;
  std::thread reader =
      read_into(received, ends[0], bytes.size(), std::chrono::milliseconds(50), 65536);
  const auto written_all = scrivel::write_all(ends[1], bytes);
  reader.join();
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(written_all);
  EXPECT_EQ(received.size(), bytes.size());
}

// Many buffers through writev into a pipe that fills up: every byte, in order, across short
// writes that end inside a buffer.
TEST(WriteAll, WritesSeveralBuffersInOrderThroughAFullNonBlockingPipe) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  std::vector<std::string> buffers;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // Sizes that straddle the pipe's 64 KiB, empty ones among them.
    buffers.push_back(std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : 1 + i * 97 % 9000),
                                  static_cast<char>('a' + i % 26)));
    expected += buffers.back();
  }
  const std::vector<std::string_view> pieces(buffers.begin(), buffers.end());
  std::string received;
  // Small reads, so that the writer's writes come back short, ending inside a buffer.
  std::thread reader =
      read_into(received, ends[0], expected.size(), std::chrono::milliseconds(0), 4096);
  const auto written_all = scrivel::write_all(ends[1], pieces);
  reader.join();
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(written_all);
  EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size();
}

TEST(WriteAll, SeveralBuffersReportTheWriteError) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const std::vector<std::string_view> pieces = {"a", "b"};
  const struct sigaction ignore = [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    return action;
  }();
  struct sigaction old {};
  ::sigaction(SIGPIPE, &ignore, &old);
  const auto written = scrivel::write_all(ends[1], pieces);
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(ends[1]);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, scrivel::ErrorKind::BrokenPipe);
}

}  // namespace
