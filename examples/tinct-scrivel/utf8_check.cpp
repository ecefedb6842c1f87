// SPDX-License-Identifier: MIT
// ASCII is skipped eight bytes at a time; utfcpp checks the runs of other bytes between. On
// output that is mostly ASCII, as highlighted source is, that is several times faster than
// utfcpp alone (bench/README.md).
#include "utf8_check.hpp"

#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tinct_scrivel {
namespace {

constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080;

bool is_ascii(char byte) {
  return static_cast<unsigned char>(byte) < 0x80;
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view text) noexcept {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    for (std::uint64_t word; end - at >= 8; at += 8) {
      std::memcpy(&word, at, sizeof word);
      if ((word & kHighBits) != 0) break;
    }
    while (at != end && is_ascii(*at)) ++at;
    if (at == end) break;
    // No sequence continues past an ASCII byte, so a run of other bytes is valid exactly when
    // it is made of whole sequences.
    const char* run_end = std::find_if(at, end, is_ascii);
    const char* invalid = utf8::find_invalid(at, run_end);
    if (invalid != run_end) return static_cast<std::size_t>(invalid - text.data());
    at = run_end;
  }
  return std::string_view::npos;
}

}  // namespace tinct_scrivel
