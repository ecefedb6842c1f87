// SPDX-License-Identifier: MIT
// Control characters as visible caret notation, so no byte of a file reaches the terminal as a
// control sequence.
#pragma once

#include <string>
#include <string_view>

namespace tinct {

// True for the C0 controls, DEL and the C1 controls (U+0080 to U+009F).
constexpr bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The caret notation of a control character: "^[" for ESC, "^?" for DEL, and for the C1 controls
// the meta form "M-^[" (U+009B). Only for characters where is_control holds.
std::string_view caret_notation(char32_t control);

// `text` as valid UTF-8 with every control character in caret notation and every invalid byte
// sequence as U+FFFD: safe to write into a message on a terminal.
std::string visible(std::string_view text);

}  // namespace tinct
