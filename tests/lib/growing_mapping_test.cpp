// SPDX-License-Identifier: MIT
// The growing mapping: what it holds survives growth and moves, the front pages go back without
// touching the rest, and a size no system can map fails as an error, not a crash.
#include "scrivel/growing_mapping.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace scrivel {
namespace {

TEST(GrowingMapping, KeepsItsBytesThroughGrowthAndMoves) {
  GrowingMapping mapping;
  EXPECT_EQ(mapping.size(), 0u);
  ASSERT_TRUE(mapping.grow_to(10));
  EXPECT_GE(mapping.size(), 10u);
  std::memcpy(mapping.data(), "0123456789", 10);
  ASSERT_TRUE(mapping.grow_to(64 << 20));
  EXPECT_EQ(std::string_view(mapping.data(), 10), "0123456789");
  ASSERT_TRUE(mapping.grow_to(5));  // smaller: nothing changes
  EXPECT_EQ(mapping.size(), std::size_t{64 << 20});

  GrowingMapping moved(std::move(mapping));
  EXPECT_EQ(mapping.size(), 0u);
  EXPECT_EQ(std::string_view(moved.data(), 10), "0123456789");
  mapping = std::move(moved);
  EXPECT_EQ(std::string_view(mapping.data(), 10), "0123456789");
}

TEST(GrowingMapping, GivingBackTheFrontLeavesTheRest) {
  GrowingMapping mapping;
  const std::size_t size = 3 << 20;
  ASSERT_TRUE(mapping.grow_to(size));
  for (std::size_t i = 0; i < size; ++i) mapping.data()[i] = static_cast<char>('a' + i % 23);
  for (const std::size_t offset :
       {std::size_t{0}, std::size_t{100}, std::size_t{(1 << 20) + 5}, size, size + (1 << 20)}) {
    SCOPED_TRACE(offset);
    mapping.release_before(offset);
    for (std::size_t i = offset; i < size; i += 4093) {
      ASSERT_EQ(mapping.data()[i], static_cast<char>('a' + i % 23)) << i;
    }
  }
}

TEST(GrowingMapping, ASizeBeyondAnyMemoryFailsWithEnomem) {
  GrowingMapping mapping;
  ASSERT_TRUE(mapping.grow_to(4096));
  mapping.data()[0] = 'x';
  // The first wraps round when made whole pages; the second is more than the machine has.
  for (const std::size_t bytes : {SIZE_MAX, std::size_t{1} << 46}) {
    SCOPED_TRACE(bytes);
    const auto grown = mapping.grow_to(bytes);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().kind, ErrorKind::OutOfMemory);
    EXPECT_EQ(mapping.data()[0], 'x');
  }
}

}  // namespace
}  // namespace scrivel
