#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fake_terminal.hpp"
#include "terminal/terminal.hpp"

namespace {

using Output = scrivel::testing::WithFakeTerminal;
using scrivel::testing::FakeTerminal;

// Writes at most three bytes a call and is interrupted every other call.
ssize_t write_in_bits(int, const void* data, std::size_t size) {
  static int calls = 0;
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  const std::size_t n = std::min<std::size_t>(size, 3);
  FakeTerminal::writes.emplace_back(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

ssize_t write_failing(int, const void*, std::size_t) {
  errno = EPIPE;
  return -1;
}

TEST_F(Output, AFlushCarriesOnThroughShortAndInterruptedWrites) {
  scrivel::terminal::system_calls().write = write_in_bits;
  scrivel::terminal::put("0123456789");
  scrivel::terminal::put_cursor_move(41, 0);
  ASSERT_TRUE(scrivel::terminal::flush());
  EXPECT_EQ(FakeTerminal::written(), "0123456789\x1b[42;1H");
}

TEST_F(Output, AFailedFlushReportsTheErrorAndDropsWhatItHeld) {
  scrivel::terminal::system_calls().write = write_failing;
  scrivel::terminal::put("half a screen");
  const auto flushed = scrivel::terminal::flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), scrivel::Error::from_errno(EPIPE));

  scrivel::terminal::system_calls().write = FakeTerminal::write;
  scrivel::terminal::put("next");
  ASSERT_TRUE(scrivel::terminal::flush());
  EXPECT_EQ(FakeTerminal::written(), "next");
}

TEST_F(Output, AFlushOfNothingWritesNothing) {
  ASSERT_TRUE(scrivel::terminal::flush());
  EXPECT_TRUE(FakeTerminal::writes.empty());
}

}  // namespace
