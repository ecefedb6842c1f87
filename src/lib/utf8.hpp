// SPDX-License-Identifier: MIT
// UTF-8 a character at a time: stepping over one, reading one that may be cut short, and
// encoding one. The prompt's cursor, the search's steps and the key decoder all go through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

// Where the character that starts at byte `at` ends: past a whole valid sequence, or past the
// one byte when none starts there; the end of `text` from the end.
std::size_t next_character(std::string_view text, std::size_t at) noexcept;
// Where the character that ends at byte `at` starts: a whole valid sequence back, or one byte
// when none ends there; 0 from the start.
std::size_t previous_character(std::string_view text, std::size_t at) noexcept;

// The character at the front of some bytes that may stop short of its end.
struct FrontCharacter {
  enum class Kind : std::uint8_t {
    Whole,    // `code_point`, in `size` bytes
    Cut,      // the bytes end inside a sequence that can still become valid
    Invalid,  // they start no character
  };
  Kind kind = Kind::Invalid;
  char32_t code_point = 0;
  std::size_t size = 0;
};
FrontCharacter front_character(std::string_view bytes) noexcept;

// The UTF-8 bytes of one code point (none for a value that is no code point).
std::string utf8_of(char32_t c);

}  // namespace scrivel
