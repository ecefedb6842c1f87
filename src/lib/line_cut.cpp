// SPDX-License-Identifier: MIT
// Cutting a line to a window of columns: the line taken apart into escape sequences, tabs and
// characters, and written back with only the characters that fit.
#include "line_cut.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <string>

#include "escape.hpp"

namespace scrivel {
namespace {

// SGR 7 and 27: reverse video on and off.
constexpr std::string_view kReverseOn = "\x1b[7m";
constexpr std::string_view kReverseOff = "\x1b[27m";

Token escape_token(std::string_view line, std::size_t at) {
  const std::size_t i = at + 1;
  if (i == line.size()) return {i, TokenKind::Escape};
  switch (escape::kind_after_esc(line[i])) {
    case escape::Kind::Csi:
      return {escape::csi(line, i + 1).end, TokenKind::Escape};
    case escape::Kind::String: {
      const escape::Extent string = escape::string(line, i + 1, line[i] == ']');
      // A string that reaches the end of its line is open.
      return {string.end, TokenKind::Escape, 0, string.how == escape::End::Beyond};
    }
    case escape::Kind::Ss3:
    case escape::Kind::Other:
      break;
  }
  return {escape::other(line, i).end, TokenKind::Escape};
}

std::uint8_t code_point_width(utf8proc_int32_t c) {
  // C1 controls take no column; utf8proc gives them none either, but says so for clarity.
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return 0;
  const int width = utf8proc_charwidth(c);
  return static_cast<std::uint8_t>(std::clamp(width, 0, 2));
}

// Collects the bytes to keep as spans of the line, so that a line that fits goes out in one
// append, and puts what the line does not hold (spaces, reverse video) between them.
class CutWriter {
 public:
  CutWriter(std::string& out, std::string_view line) : out_(out), line_(line) {}

  void keep(std::size_t begin, std::size_t end) {
    if (span_end_ != begin) {
      flush();
      span_begin_ = begin;
    }
    span_end_ = end;
  }
  void insert(std::string_view bytes) {
    flush();
    out_.append(bytes);
  }
  void spaces(std::uint64_t count) {
    static constexpr std::string_view kSpaces = "        ";
    flush();
    while (count > 0) {
      const auto n = std::min<std::uint64_t>(count, kSpaces.size());
      out_.append(kSpaces.substr(0, n));
      count -= n;
    }
  }
  void flush() {
    if (span_end_ > span_begin_) out_.append(line_.substr(span_begin_, span_end_ - span_begin_));
    span_begin_ = span_end_ = kNone;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string& out_;
  std::string_view line_;
  std::size_t span_begin_ = kNone;
  std::size_t span_end_ = kNone;
};

// A stretch of the line's columns [begin, end) that shows on screen, `shift` columns to the
// left of where the line has it.
struct Segment {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t shift = 0;
};

// What a window shows: the fixed columns, then the columns scrolled into view after them; one
// stretch when nothing is scrolled.
struct Segments {
  Segment stretches[2];
  std::size_t count = 1;
  const Segment* begin() const { return stretches; }
  const Segment* end() const { return stretches + count; }
  const Segment& first() const { return stretches[0]; }
  const Segment& last() const { return stretches[count - 1]; }
};

Segments segments_of(ColumnWindow window) {
  if (window.fixed == 0 || window.first == 0) {
    return {{{window.first, window.first + window.width, window.first}}, 1};
  }
  const std::uint64_t fixed = std::min(window.fixed, window.width);
  Segments segments{{{0, fixed, 0}}, 1};
  if (window.width > fixed) {
    const std::uint64_t begin = window.fixed + window.first;
    segments.stretches[1] = {begin, begin + (window.width - fixed), window.first};
    segments.count = 2;
  }
  return segments;
}

}  // namespace

Token next_token(std::string_view line, std::size_t at) noexcept {
  const auto c = static_cast<unsigned char>(line[at]);
  if (c >= 0x20 && c <= 0x7e) return {at + 1, TokenKind::Text, 1};
  if (c == static_cast<unsigned char>(escape::kEsc)) return escape_token(line, at);
  if (c == '\t') return {at + 1, TokenKind::Tab, 0};
  if (c < 0x80) return {at + 1, TokenKind::Text, 0};
  utf8proc_int32_t code_point = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(line.data() + at);
  const utf8proc_ssize_t n =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(line.size() - at), &code_point);
  // A byte that starts no character shows as one replacement character.
  if (n <= 0) return {at + 1, TokenKind::Text, 1};
  return {at + static_cast<std::size_t>(n), TokenKind::Text, code_point_width(code_point)};
}

std::uint64_t display_width(std::string_view line) noexcept {
  std::uint64_t column = 0;
  for (std::size_t at = 0; at < line.size();) {
    const Token token = next_token(line, at);
    if (token.kind == TokenKind::Tab) {
      column = (column / kTabStop + 1) * kTabStop;
    } else {
      column += token.width;
    }
    at = token.end;
  }
  return column;
}

bool is_sgr(std::string_view sequence) noexcept {
  return sequence.size() >= 3 && sequence[1] == '[' && sequence.back() == 'm';
}

void append_cut_line(std::string& bytes, std::string_view line, ColumnWindow window,
                     std::span<const Mark> marks) {
  const Segments segments = segments_of(window);
  CutWriter out(bytes, line);
  std::uint64_t column = 0;
  // Whether the last character with a width was written: the zero-width ones after it (combining
  // marks, controls) belong to it.
  bool shown = segments.first().begin == 0;
  bool reverse = false;
  std::size_t mark = 0;

  // Reverse video follows the marks: on at the first shown character inside one, off as soon as
  // the line passes the mark's end.
  const auto leave_mark_before = [&](std::size_t at) {
    while (mark < marks.size() && marks[mark].end <= at) ++mark;
    if (reverse && (mark == marks.size() || marks[mark].begin > at)) {
      out.insert(kReverseOff);
      reverse = false;
    }
  };
  const auto enter_mark_at = [&](std::size_t at) {
    if (!reverse && mark < marks.size() && marks[mark].begin <= at) {
      out.insert(kReverseOn);
      reverse = true;
    }
  };

  for (std::size_t at = 0; at < line.size();) {
    const Token token = next_token(line, at);
    if (!marks.empty()) leave_mark_before(at);
    switch (token.kind) {
      case TokenKind::Escape:
        if (token.open) break;
        out.keep(at, token.end);
        // The line's own SGR may reset the attributes in the middle of a mark.
        if (reverse && is_sgr(line.substr(at, token.end - at))) out.insert(kReverseOn);
        break;
      case TokenKind::Tab: {
        const std::uint64_t next = (column / kTabStop + 1) * kTabStop;
        shown = false;
        for (const Segment& segment : segments) {
          const std::uint64_t from = std::max(column, segment.begin);
          const std::uint64_t to = std::min(next, segment.end);
          if (from >= to) continue;
          if (!marks.empty()) enter_mark_at(at);
          // Where the line's columns are the screen's, the terminal's own tab stops are the
          // line's; a tab that crosses the margin shows as spaces up to it, which a tab written
          // there would not clear.
          if (segment.shift == 0 && next <= segment.end) {
            out.keep(at, token.end);
          } else {
            out.spaces(to - from);
          }
          shown = true;
        }
        column = next;
        break;
      }
      case TokenKind::Text:
        if (token.width == 0) {
          if (shown) out.keep(at, token.end);
          break;
        }
        shown = false;
        for (const Segment& segment : segments) {
          const std::uint64_t end = column + token.width;
          if (end <= segment.begin || column >= segment.end) continue;
          if (column >= segment.begin && end <= segment.end) {
            if (!marks.empty()) enter_mark_at(at);
            out.keep(at, token.end);
            shown = true;
          } else if (column < segment.begin) {
            // The right half of a wide character at the window's left edge.
            if (!marks.empty()) enter_mark_at(at);
            out.spaces(std::min(end, segment.end) - segment.begin);
          } else if (&segment != &segments.last()) {
            // The left half at the edge of the fixed columns: the columns after them still
            // start where they should.
            if (!marks.empty()) enter_mark_at(at);
            out.spaces(segment.end - column);
          }
        }
        column += token.width;
        break;
    }
    at = token.end;
  }
  if (reverse) out.insert(kReverseOff);
  out.flush();
}

}  // namespace scrivel
