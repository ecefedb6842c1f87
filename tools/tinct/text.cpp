// SPDX-License-Identifier: MIT
// Decoding of file bytes: byte order marks, UTF-16, invalid UTF-8, binary detection.
#include "text.hpp"

#include <utf8cpp/utf8.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "scrivel/base/utf8_check.hpp"

namespace tinct {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// utf8::replace_invalid, with stretches of ASCII copied whole. The library's loop is at the start
// of a sequence at every ASCII byte (it never reads one as a trail byte), so replacing the
// stretches between them one by one gives the same bytes as replacing the whole text.
std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 64);
  const char* it = text.data();
  const char* const end = it + text.size();
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  while (it != end) {
    const char* other = std::find_if_not(it, end, is_ascii);
    out.append(it, other);
    it = std::find_if(other, end, is_ascii);
    utf8::replace_invalid(other, it, std::back_inserter(out), kReplacement);
  }
  return out;
}

// replace_invalid_utf8 in place, when the string's capacity holds what the replacements add:
// a file's text is then never held twice. Every invalid stretch is replaced on its own, which
// gives the same bytes (see above); the text after each moves right once, from the end
// backwards. Otherwise, as when a replacement is shorter than its stretch, into a new string.
void replace_invalid_in_place(std::string& text) {
  struct Fix {
    std::size_t begin, end;
    std::string with;
  };
  std::vector<Fix> fixes;
  std::size_t growth = 0;
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // From one invalid stretch to the next: the check skips the valid text between a word at a
  // time, where a walk byte by byte took most of the decoding of a big file.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t invalid = scrivel::first_invalid_utf8(std::string_view(text).substr(at));
    if (invalid == std::string_view::npos) break;
    auto other = text.begin() + static_cast<std::ptrdiff_t>(at + invalid);
    while (other != text.begin() + static_cast<std::ptrdiff_t>(at) && !is_ascii(other[-1])) --other;
    const auto it = std::find_if(other, text.end(), is_ascii);
    at = static_cast<std::size_t>(it - text.begin());
    const std::string_view stretch(&*other, static_cast<std::size_t>(it - other));
    std::string with;
    utf8::replace_invalid(stretch.begin(), stretch.end(), std::back_inserter(with), kReplacement);
    if (with.size() < stretch.size()) {
      text = replace_invalid_utf8(text);
      return;
    }
    growth += with.size() - stretch.size();
    fixes.push_back({static_cast<std::size_t>(other - text.begin()),
                     static_cast<std::size_t>(it - text.begin()), std::move(with)});
  }
  if (text.size() + growth > text.capacity()) {
    text = replace_invalid_utf8(text);
    return;
  }
  std::size_t from = text.size();
  text.resize(text.size() + growth);
  std::size_t to = text.size();
  for (auto fix = fixes.rbegin(); fix != fixes.rend(); ++fix) {
    const std::size_t after = from - fix->end;
    to -= after;
    std::memmove(text.data() + to, text.data() + fix->end, after);
    to -= fix->with.size();
    std::memcpy(text.data() + to, fix->with.data(), fix->with.size());
    from = fix->begin;
  }
}

// UTF-16 in the given byte order to UTF-8; unpaired surrogates and an odd last byte become
// U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string out;
  out.reserve(bytes.size());
  auto sink = std::back_inserter(out);
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t high = unit(2 * i);
    if (high >= 0xD800 && high <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        utf8::unchecked::append(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00), sink);
        ++i;
        continue;
      }
    }
    const bool surrogate = high >= 0xD800 && high <= 0xDFFF;
    utf8::unchecked::append(surrogate ? kReplacement : high, sink);
  }
  if (bytes.size() % 2 != 0) utf8::unchecked::append(kReplacement, sink);
  return out;
}

bool has_utf16_bom(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

}  // namespace

bool is_binary(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, kBinaryProbe);
  if (!has_utf16_bom(head)) return head.find('\0') != std::string_view::npos;
  for (std::size_t i = 2; i + 1 < head.size(); i += 2) {
    if (head[i] == '\0' && head[i + 1] == '\0') return true;
  }
  return false;
}

std::uint64_t count_line_feeds(std::string_view text) {
  // Eight bytes a step: a byte of `x` is zero exactly when adding 0x7F to its low seven bits
  // leaves its high bit clear and it had none; the multiplication adds up the eight flags. A
  // memchr per line cost a third of reading a file.
  constexpr std::uint64_t kLow = 0x7F7F'7F7F'7F7F'7F7F, kOnes = 0x0101'0101'0101'0101;
  std::uint64_t feeds = 0;
  std::size_t at = 0;
  for (std::uint64_t word; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t x = word ^ (kOnes * '\n');
    const std::uint64_t zero = ~(((x & kLow) + kLow) | x) & ~kLow;
    feeds += ((zero >> 7) * kOnes) >> 56;
  }
  return feeds + static_cast<std::uint64_t>(std::count(text.begin() + at, text.end(), '\n'));
}

std::uint64_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  return count_line_feeds(text) + (text.back() == '\n' ? 0 : 1);
}

Marked encoding_of(std::string_view head) {
  if (head.starts_with("\xFF\xFE")) return {Encoding::Utf16LittleEndian, 2};
  if (head.starts_with("\xFE\xFF")) return {Encoding::Utf16BigEndian, 2};
  if (head.starts_with("\xEF\xBB\xBF")) return {Encoding::Utf8, 3};
  return {};
}

std::string decode_piece(std::string bytes, Encoding encoding, bool valid) {
  if (encoding != Encoding::Utf8) {
    return utf16_to_utf8(bytes, encoding == Encoding::Utf16BigEndian);
  }
  if (!valid) replace_invalid_in_place(bytes);
  return bytes;
}

Decoded decode_text(std::string bytes) {
  if (is_binary(bytes)) return Decoded{{}, true};
  if (has_utf16_bom(bytes)) {
    std::string utf8 = utf16_to_utf8(std::string_view(bytes).substr(2), bytes[0] == '\xFE');
    const std::uint64_t lines = count_lines(utf8);
    return Decoded{std::move(utf8), false, lines};
  }
  const Checked checked{.valid_utf8 = scrivel::first_invalid_utf8(bytes) == std::string_view::npos,
                        .line_feeds = count_line_feeds(bytes)};
  return decode_text(std::move(bytes), checked);
}

Decoded decode_text(std::string bytes, const Checked& checked) {
  if (has_utf16_bom(bytes)) return decode_text(std::move(bytes));
  // The mark is a whole sequence and no line feed, so the check and the count hold without it;
  // the replacements touch no ASCII byte, so the count holds after them too.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (!checked.valid_utf8) replace_invalid_in_place(bytes);
  const std::uint64_t lines =
      bytes.empty() ? 0 : checked.line_feeds + (bytes.back() == '\n' ? 0 : 1);
  return Decoded{std::move(bytes), false, lines};
}

}  // namespace tinct
