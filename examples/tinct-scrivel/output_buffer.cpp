// SPDX-License-Identifier: MIT
// The output buffer's growth: doubling from a first mapping that most outputs fit in.
#include "output_buffer.hpp"

#include <cstdint>

namespace tinct_scrivel {
namespace {

// The first mapping; pages that are never written are never backed, so it costs little.
constexpr std::size_t kFirstMapping = 4 << 20;

}  // namespace

scrivel::Result<std::span<char>> OutputBuffer::room(std::size_t bytes) {
  const std::size_t capacity = block_.size();
  if (capacity - size_ < bytes) {
    std::size_t wanted = capacity == 0 ? kFirstMapping : capacity;
    while (wanted - size_ < bytes) {
      if (wanted > SIZE_MAX / 2) {
        return scrivel::fail(scrivel::Error::of_kind(scrivel::ErrorKind::OutOfMemory,
                                                     "no mapping can be that large"));
      }
      wanted *= 2;
    }
    if (auto grown = block_.grow_to(wanted); !grown) return scrivel::fail(grown.error());
  }
  return std::span<char>(block_.data() + size_, block_.size() - size_);
}

}  // namespace tinct_scrivel
