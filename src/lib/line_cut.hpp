// SPDX-License-Identifier: MIT
// A line's display columns, and the part of it that falls into a window of columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace scrivel {

// A tab advances to the next multiple of this column.
inline constexpr std::uint64_t kTabStop = 8;

// The pieces a line is made of, as the terminal sees them.
enum class TokenKind : std::uint8_t {
  Escape,  // CSI, OSC and the other string sequences, two-byte ESC sequences: no column
  Tab,     // to the next multiple of 8
  Text,    // one character (or one byte that is no UTF-8), 0, 1 or 2 columns
};

struct Token {
  std::size_t end = 0;  // one past its last byte
  TokenKind kind = TokenKind::Text;
  std::uint8_t width = 0;  // columns of a Text token
  // An escape string (OSC, DCS, APC, PM, SOS) that the line ends inside, before its ST (or an
  // OSC's BEL): a terminal would take whatever comes after the line as the rest of the string.
  bool open = false;
};

// The token that starts at byte `at` (below line.size()). Never empty, so a loop always ends.
Token next_token(std::string_view line, std::size_t at) noexcept;

// The columns the whole line takes.
std::uint64_t display_width(std::string_view line) noexcept;

// Whether the sequence is SGR (CSI ... m), which can change the video attributes.
bool is_sgr(std::string_view sequence) noexcept;

// A byte range [begin, end) of a line whose characters are shown in reverse video.
struct Mark {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The columns of a line to show: from `first` on, `width` of them. With `fixed`, the line's first
// `fixed` columns show in place whatever `first` is, and the columns from `fixed + first` on
// follow them, `width` in all.
struct ColumnWindow {
  std::uint64_t first = 0;
  std::uint16_t width = 0;
  std::uint16_t fixed = 0;
};

// Appends to `out` the characters of `line` that fall wholly into `window`, and every escape
// sequence of the line in its place, so the colours after the line are those of the whole line;
// an escape string the line leaves open is left out, so that it cannot swallow the rows after it.
// A wide character cut by the right edge is left out; one cut by the left edge, and a tab, show
// as the spaces of their visible columns. Characters inside `marks` (sorted, not overlapping) go
// between SGR 7 and SGR 27. A line that fits from column 0, has no marks and leaves no string
// open goes out unchanged.
void append_cut_line(std::string& out, std::string_view line, ColumnWindow window,
                     std::span<const Mark> marks = {});

}  // namespace scrivel
