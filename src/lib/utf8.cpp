// SPDX-License-Identifier: MIT
// UTF-8 steps through utfcpp's checks, which answer with an error code rather than an exception.
#include "utf8.hpp"

#include <utf8cpp/utf8.h>

#include <algorithm>

namespace scrivel {
namespace {

using utf8::internal::utf_error;

// utfcpp's check behind utf8::next, without its exceptions: whether a valid sequence starts at
// `from`, where it ends, and, when not, whether more bytes could still make one.
utf_error check(std::string_view text, std::size_t from, std::size_t to, std::size_t& end,
                char32_t& code_point) noexcept {
  const char* it = text.data() + from;
  std::uint32_t value = 0;
  const utf_error error = utf8::internal::validate_next(it, text.data() + to, value);
  end = static_cast<std::size_t>(it - text.data());
  code_point = value;
  return error;
}

// The longest a sequence can be.
constexpr std::size_t kLongest = 4;

}  // namespace

std::size_t next_character(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return text.size();
  std::size_t end = 0;
  char32_t ignored = 0;
  if (check(text, at, text.size(), end, ignored) == utf8::internal::UTF8_OK) return end;
  return at + 1;
}

std::size_t previous_character(std::string_view text, std::size_t at) noexcept {
  if (at == 0) return 0;
  at = std::min(at, text.size());
  for (std::size_t length = 1; length <= std::min(at, kLongest); ++length) {
    std::size_t end = 0;
    char32_t ignored = 0;
    if (check(text, at - length, at, end, ignored) == utf8::internal::UTF8_OK && end == at) {
      return at - length;
    }
  }
  return at - 1;
}

FrontCharacter front_character(std::string_view bytes) noexcept {
  if (bytes.empty()) return {FrontCharacter::Kind::Cut};
  std::size_t end = 0;
  char32_t code_point = 0;
  switch (check(bytes, 0, bytes.size(), end, code_point)) {
    case utf8::internal::UTF8_OK:
      return {FrontCharacter::Kind::Whole, code_point, end};
    case utf8::internal::NOT_ENOUGH_ROOM:
      return {FrontCharacter::Kind::Cut};
    default:
      return {FrontCharacter::Kind::Invalid};
  }
}

std::string utf8_of(char32_t c) {
  std::string bytes;
  if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return bytes;
  utf8::unchecked::append(static_cast<std::uint32_t>(c), std::back_inserter(bytes));
  return bytes;
}

}  // namespace scrivel
