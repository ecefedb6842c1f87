// SPDX-License-Identifier: MIT
// Fuzz target for the key decoder: any bytes cut into three reads anywhere give the events of one
// read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "keys.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// The first two bytes choose where the rest is cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t first = data[0] % (bytes.size() + 1);
  std::size_t second = data[1] % (bytes.size() + 1);
  if (first > second) std::swap(first, second);

  std::vector<scrivel::TerminalEvent> whole;
  scrivel::KeyDecoder one_read;
  one_read.decode(bytes, whole);
  one_read.flush(whole);

  std::vector<scrivel::TerminalEvent> cut;
  scrivel::KeyDecoder decoder;
  decoder.decode(bytes.substr(0, first), cut);
  decoder.decode(bytes.substr(first, second - first), cut);
  decoder.decode(bytes.substr(second), cut);
  decoder.flush(cut);
  check(cut == whole);
  return 0;
}
