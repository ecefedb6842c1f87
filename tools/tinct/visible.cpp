// SPDX-License-Identifier: MIT
// Caret notation for control characters, and messages made safe for a terminal.
#include "visible.hpp"

#include <utf8cpp/utf8.h>
#include <array>
#include <iterator>

namespace tinct {
namespace {

constexpr std::size_t kControls = 0x20;

// "^@" to "^_" for U+0000 to U+001F.
constexpr std::array<std::array<char, 2>, kControls> kC0 = [] {
  std::array<std::array<char, 2>, kControls> table{};
  for (std::size_t i = 0; i < kControls; ++i) table[i] = {'^', static_cast<char>('@' + i)};
  return table;
}();

// "M-^@" to "M-^_" for U+0080 to U+009F.
constexpr std::array<std::array<char, 4>, kControls> kC1 = [] {
  std::array<std::array<char, 4>, kControls> table{};
  for (std::size_t i = 0; i < kControls; ++i)
    table[i] = {'M', '-', '^', static_cast<char>('@' + i)};
  return table;
}();

}  // namespace

std::string_view caret_notation(char32_t control) {
  if (control < 0x20) return {kC0[control].data(), 2};
  if (control == 0x7F) return "^?";
  return {kC1[control - 0x80].data(), 4};
}

std::string visible(std::string_view text) {
  std::string valid;
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
  std::string out;
  out.reserve(valid.size());
  for (auto it = valid.begin(); it != valid.end();) {
    const auto start = it;
    const char32_t c = utf8::unchecked::next(it);
    if (is_control(c)) {
      out += caret_notation(c);
    } else {
      out.append(start, it);
    }
  }
  return out;
}

}  // namespace tinct
