// SPDX-License-Identifier: MIT
// The viewer's collected output: bytes kept in order across growth, and the part given back
// leaving the rest as it was.
#include "output_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tinct_scrivel {
namespace {

// Appends `total` bytes of a repeating pattern in pieces of `piece`, as reads would.
std::string fill(OutputBuffer& buffer, std::size_t total, std::size_t piece) {
  std::string expected;
  for (std::size_t written = 0; written < total;) {
    const std::size_t n = std::min(piece, total - written);
    auto room = buffer.room(n);
    EXPECT_TRUE(room.has_value());
    if (!room) break;
    EXPECT_GE(room->size(), n);
    for (std::size_t i = 0; i < n; ++i) (*room)[i] = static_cast<char>('a' + (written + i) % 23);
    expected.append(room->data(), n);
    buffer.commit(n);
    written += n;
  }
  return expected;
}

TEST(OutputBuffer, KeepsEveryByteInOrderAsItGrows) {
  const struct {
    const char* name;
    std::size_t total;
    std::size_t piece;
  } cases[] = {
      {"nothing", 0, 1},
      {"one small read", 100, 4096},
      {"reads of a megabyte past several growths", 19 << 20, 1 << 20},
      {"odd pieces", (5 << 20) + 7, 65'537},
      {"one read larger than the first mapping", 9 << 20, 9 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputBuffer buffer;
    const std::string expected = fill(buffer, c.total, c.piece);
    ASSERT_EQ(buffer.text().size(), expected.size());
    EXPECT_TRUE(buffer.text() == expected);
    OutputBuffer moved(std::move(buffer));
    EXPECT_TRUE(moved.text() == expected);
    EXPECT_TRUE(buffer.text().empty());
  }
}

TEST(OutputBuffer, GivingBackTheFrontLeavesTheRest) {
  OutputBuffer buffer;
  const std::string expected = fill(buffer, 3 << 20, 1 << 20);
  for (const std::size_t offset :
       {std::size_t{0}, std::size_t{100}, std::size_t{1 << 20}, std::size_t{(2 << 20) + 5}}) {
    SCOPED_TRACE(offset);
    buffer.release_before(offset);
    const auto rest = buffer.text().substr(offset);
    EXPECT_TRUE(rest == std::string_view(expected).substr(offset));
  }
}

}  // namespace
}  // namespace tinct_scrivel
