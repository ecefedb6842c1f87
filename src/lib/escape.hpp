// SPDX-License-Identifier: MIT
// The grammar of escape sequences (ECMA-48), written once: what the byte after an ESC opens and
// where each kind of sequence ends. The key decoder reads terminal input with it, the line cut
// the lines it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scrivel::escape {

inline constexpr char kEsc = '\x1b';

// What the byte after an ESC opens.
enum class Kind : std::uint8_t {
  Csi,     // ESC [: parameter and intermediate bytes, then a final byte
  Ss3,     // ESC O: in input, the final byte after it makes a key; in output it is an ESC and
           // a final byte, and the character after it is shown
  String,  // ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS): up to ST
  Other,   // ESC, intermediate bytes, one final byte (ESC ( B, ESC 7, ESC =)
};

Kind kind_after_esc(char c) noexcept;

// How a sequence stands in the bytes at hand.
enum class End : std::uint8_t {
  Here,    // its last byte is among them
  Broken,  // a byte that cannot continue it comes first: it ends before that byte
  Beyond,  // the bytes run out inside it: the rest may come in more bytes, or never
};

struct Extent {
  std::size_t end = 0;  // one past its last byte among the bytes at hand
  End how = End::Here;
};

// A final byte of a CSI or SS3 (0x40 to 0x7E).
constexpr bool is_final_byte(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x40 && byte <= 0x7e;
}

// A CSI whose parameter and intermediate bytes (0x20 to 0x3F) begin at `body`.
Extent csi(std::string_view bytes, std::size_t body) noexcept;

// An escape string whose text begins at `body`: it ends with ST (ESC \), an OSC also with BEL.
// Terminals differ in what else ends one (tmux goes on through a BEL or another ESC in a DCS,
// and through a BEL in an APC), so nothing else does: it is Here or Beyond.
Extent string(std::string_view bytes, std::size_t body, bool bel_ends) noexcept;

// The other sequences: intermediate bytes (0x20 to 0x2F) from `body` on, then a final byte
// (0x30 to 0x7E).
Extent other(std::string_view bytes, std::size_t body) noexcept;

}  // namespace scrivel::escape
