// SPDX-License-Identifier: MIT
// Where each kind of escape sequence ends.
#include "escape.hpp"

namespace scrivel::escape {
namespace {

// kind_after_esc classifies a sequence, and the scanners then walk from `body` to where it stops.
// They keep no state between calls, so after Beyond a caller with more bytes has to scan again.
bool in(char c, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

}  // namespace

Kind kind_after_esc(char c) noexcept {
  switch (c) {
    case '[':
      return Kind::Csi;
    case 'O':
      return Kind::Ss3;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      return Kind::String;
    default:
      return Kind::Other;
  }
}

Extent csi(std::string_view bytes, std::size_t body) noexcept {
  std::size_t i = body;
  while (i < bytes.size() && in(bytes[i], 0x20, 0x3f)) ++i;
  if (i == bytes.size()) return {i, End::Beyond};
  // The offending byte is not consumed, so an ESC found here can still open the next sequence.
  if (!is_final_byte(bytes[i])) return {i, End::Broken};
  return {i + 1, End::Here};
}

Extent string(std::string_view bytes, std::size_t body, bool bel_ends) noexcept {
  for (std::size_t i = body; i < bytes.size(); ++i) {
    if (bel_ends && bytes[i] == '\a') return {i + 1, End::Here};
    // An ESC as the last byte at hand may be half of ST, so it gives Beyond.
    if (bytes[i] == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '\\') return {i + 2, End::Here};
  }
  return {bytes.size(), End::Beyond};
}

Extent other(std::string_view bytes, std::size_t body) noexcept {
  // The scan starts right after the ESC: for ESC ( B, body 1 skips the parenthesis and the end is
  // 3.
  std::size_t i = body;
  while (i < bytes.size() && in(bytes[i], 0x20, 0x2f)) ++i;
  if (i == bytes.size()) return {i, End::Beyond};
  if (!in(bytes[i], 0x30, 0x7e)) return {i, End::Broken};
  return {i + 1, End::Here};
}

}  // namespace scrivel::escape
