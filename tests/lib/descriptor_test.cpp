// SPDX-License-Identifier: MIT
// The owned descriptor: each descriptor closed once, by its last owner, and never early.
#include "scrivel/base/descriptor.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace scrivel {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

int open_null() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(Descriptor, ClosesWhatItHoldsOnceItsLastOwnerGoes) {
  int fd = open_null();
  ASSERT_GE(fd, 0);
  {
    Descriptor first(fd);
    Descriptor second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), fd);
    first = Descriptor();  // an empty one moved in closes nothing
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(Descriptor, ResetAndMoveInCloseTheOldOneAndReleaseClosesNothing) {
  const int a = open_null();
  const int b = open_null();
  const int c = open_null();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  Descriptor held(a);
  held.reset(b);
  EXPECT_FALSE(is_open(a));
  held = Descriptor(c);
  EXPECT_FALSE(is_open(b));
  EXPECT_EQ(held.release(), c);
  EXPECT_FALSE(held);
  held.reset();
  EXPECT_TRUE(is_open(c));
  ::close(c);
}

}  // namespace
}  // namespace scrivel
