// SPDX-License-Identifier: MIT
// Scanning terminal output for control bytes and sequences that are not our own.
#include "terminal_output.hpp"

#include <utf8cpp/utf8.h>
#include <utf8proc.h>

#include <fmt/format.h>
#include <array>

namespace scrivel::testing {
namespace {

// The control sequences besides SGR that the pager writes: CSI parameters and final byte. EL 2
// clears the bottom row under a message or the search prompt.
constexpr std::array<std::string_view, 8> kPagerSequences = {
    "2J", "2K", "?1049h", "?1049l", "?25h", "?25l", "?7l", "?7h"};

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    out += (c < 0x20 || c >= 0x7F) ? fmt::format("\\x{:02x}", c) : std::string(1, char(c));
  }
  return out;
}

bool all_of(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// Whether CSI parameters `params` with final byte `final` form a sequence of ours.
bool ours(std::string_view params, char final) {
  if (final == 'm') return all_of(params, "0123456789;:");
  if (final == 'H') return all_of(params, "0123456789;");
  for (const auto sequence : kPagerSequences) {
    if (sequence.back() == final && sequence.substr(0, sequence.size() - 1) == params) return true;
  }
  return false;
}

// The length of the CSI sequence at the start of `text` (which begins with ESC [), or 0 when it
// is cut short.
std::size_t csi_length(std::string_view text) {
  for (std::size_t i = 2; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return i + 1;  // not a parameter byte: ends it as a foreign one
  }
  return 0;
}

}  // namespace

std::optional<std::string> foreign_control(std::string_view output, bool line_feeds) {
  const auto invalid = utf8::find_invalid(output.begin(), output.end());
  if (invalid != output.end()) {
    const std::size_t at = static_cast<std::size_t>(invalid - output.begin());
    return fmt::format("invalid UTF-8 at {}: {}", at, escaped(output.substr(at, 8)));
  }
  auto context = [&](std::size_t at, std::size_t length) {
    return fmt::format("at {}: {}", at,
                       escaped(output.substr(at, std::max<std::size_t>(length, 16))));
  };
  for (std::size_t i = 0; i < output.size();) {
    const unsigned char c = output[i];
    if (c == 0x1B) {
      const std::size_t length =
          output.substr(i + 1).starts_with('[') ? csi_length(output.substr(i)) : 0;
      if (length == 0 || !ours(output.substr(i + 2, length - 3), output[i + length - 1])) {
        return "foreign control sequence " + context(i, length);
      }
      i += length;
    } else if (c == '\n' && line_feeds) {
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      return "control byte " + context(i, 1);
    } else if (c < 0x80) {
      ++i;
    } else {
      auto it = output.begin() + static_cast<std::ptrdiff_t>(i);
      const char32_t code_point = utf8::next(it, output.end());
      if (code_point >= 0x80 && code_point <= 0x9F) return "C1 control " + context(i, 2);
      i = static_cast<std::size_t>(it - output.begin());
    }
  }
  return std::nullopt;
}

std::size_t display_width(std::string_view row) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == 0x1B) {
      const std::size_t length = row.substr(i + 1).starts_with('[') ? csi_length(row.substr(i)) : 1;
      i += length == 0 ? row.size() - i : length;
      continue;
    }
    utf8proc_int32_t code_point = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(row.data() + i),
                                    static_cast<utf8proc_ssize_t>(row.size() - i), &code_point);
    if (n <= 0) return SIZE_MAX;  // not UTF-8: no width to speak of
    width += static_cast<std::size_t>(std::max(0, utf8proc_charwidth(code_point)));
    i += static_cast<std::size_t>(n);
  }
  return width;
}

}  // namespace scrivel::testing
