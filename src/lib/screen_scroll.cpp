// SPDX-License-Identifier: MIT
// Telling a screen that is the last one scrolled by a row, from the rows both are cut into at
// their cursor moves, and the bytes that scroll the terminal there.
#include "screen_scroll.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "line_cut.hpp"
#include "row_prefix.hpp"

namespace scrivel {
namespace {

// The bytes of one row after the CUP that opens them.
struct Segment {
  std::uint16_t row = 0;
  std::string_view bytes;
  bool operator==(const Segment&) const = default;
};

struct Cup {
  std::uint16_t row = 0;  // 0-based
  std::size_t length = 0;
};

// The CUP to column 1 at byte `at`, as the screen's rows open: ESC [ row ; 1 H.
std::optional<Cup> cup_at(std::string_view screen, std::size_t at) {
  if (screen.substr(at, 2) != "\x1b[") return std::nullopt;
  std::size_t i = at + 2;
  std::uint32_t row = 0;
  while (i < screen.size() && i < at + 7 && screen[i] >= '0' && screen[i] <= '9') {
    row = row * 10 + static_cast<std::uint32_t>(screen[i] - '0');
    ++i;
  }
  if (row == 0 || row > 0xffff || screen.substr(i, 3) != ";1H") return std::nullopt;
  return Cup{static_cast<std::uint16_t>(row - 1), i + 3 - at};
}

std::optional<Cup> next_cup(std::string_view screen, std::size_t from, std::size_t& at) {
  for (at = screen.find("\x1b[", from); at != std::string_view::npos;
       at = screen.find("\x1b[", at + 1)) {
    if (const auto cup = cup_at(screen, at)) return cup;
  }
  at = screen.size();
  return std::nullopt;
}

// The screen cut before every CUP; nothing when it does not open with one, or when its rows go
// back up or past the bottom.
std::optional<std::vector<Segment>> segments_of(std::string_view screen, std::uint16_t rows) {
  std::vector<Segment> segments;
  std::size_t at = 0;
  std::optional<Cup> cup = cup_at(screen, 0);
  if (!cup) return std::nullopt;
  while (cup) {
    if (cup->row >= rows || (!segments.empty() && cup->row < segments.back().row)) {
      return std::nullopt;
    }
    const std::size_t body = at + cup->length;
    std::size_t end = 0;
    const std::optional<Cup> following = next_cup(screen, body, end);
    segments.push_back({cup->row, screen.substr(body, end - body)});
    at = end;
    cup = following;
  }
  return segments;
}

// EL: the row's own cells erased, which moves nothing.
bool erases_in_row(std::string_view sequence) {
  return sequence == "\x1b[K" || sequence == "\x1b[0K" || sequence == "\x1b[1K" ||
         sequence == "\x1b[2K";
}

// Whether what comes after the row shows as it would after a reset: every escape sequence in it
// is SGR or an erase of the row and they leave every attribute off, and no control but a tab moves
// the cursor.
bool leaves_nothing_behind(std::string_view row) {
  SgrState state;
  for (std::size_t at = 0; at < row.size();) {
    const auto byte = static_cast<unsigned char>(row[at]);
    if (byte == 0x1b) {
      const Token token = next_token(row, at);
      const std::string_view sequence = row.substr(at, token.end - at);
      if (token.open || !(is_sgr(sequence) || erases_in_row(sequence))) return false;
      state.apply(sequence);
      at = token.end;
      continue;
    }
    // A C0 control, or a C1 one in UTF-8, which some terminals obey.
    if (byte < 0x20 && byte != '\t') return false;
    if (byte == 0xc2 && at + 1 < row.size() && static_cast<unsigned char>(row[at + 1]) < 0xa0) {
      return false;
    }
    ++at;
  }
  return state.at_defaults();
}

// A screen's rows in the parts a scroll treats apart.
struct Parts {
  std::vector<Segment> header;
  std::vector<std::string_view> content;
  std::vector<Segment> footer;  // the rows below the content but the bottom one
  std::vector<Segment> bottom;
};

std::optional<Parts> parts_of(const std::vector<Segment>& segments, TerminalSize size,
                              ContentRows content) {
  Parts parts;
  const std::uint32_t end = std::uint32_t{content.first} + content.page;
  for (const Segment& segment : segments) {
    if (segment.row < content.first) {
      parts.header.push_back(segment);
    } else if (segment.row < end) {
      // Every content row once, in order.
      if (segment.row != content.first + parts.content.size()) return std::nullopt;
      parts.content.push_back(segment.bytes);
    } else if (segment.row + 1 < size.rows) {
      parts.footer.push_back(segment);
    } else {
      parts.bottom.push_back(segment);
    }
  }
  if (parts.content.size() != content.page) return std::nullopt;
  return parts;
}

bool none_leave_anything_behind(const std::vector<Segment>& segments) {
  return std::ranges::all_of(
      segments, [](const Segment& segment) { return leaves_nothing_behind(segment.bytes); });
}

// Whether `to`'s content rows are `from`'s moved up by `by` rows (down for a negative one).
bool moved(const std::vector<std::string_view>& from, const std::vector<std::string_view>& to,
           int by) {
  const std::size_t n = from.size();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (by > 0 ? to[k] != from[k + 1] : to[k + 1] != from[k]) return false;
  }
  return true;
}

void move_cursor(std::string& out, std::uint32_t row) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};1H", row + 1);
}

}  // namespace

std::optional<std::string> scrolled_screen(const DrawnScreen& last, std::string_view screen,
                                           TerminalSize size, ContentRows content) {
  const std::uint32_t end = std::uint32_t{content.first} + content.page;
  if (!last.valid || last.size.rows != size.rows || last.size.columns != size.columns ||
      content.page < 2 || end >= size.rows) {
    return std::nullopt;
  }
  const auto before_segments = segments_of(last.bytes, size.rows);
  const auto after_segments = segments_of(screen, size.rows);
  if (!before_segments || !after_segments) return std::nullopt;
  const auto before = parts_of(*before_segments, size, content);
  const auto after = parts_of(*after_segments, size, content);
  if (!before || !after || before->header != after->header || before->footer != after->footer) {
    return std::nullopt;
  }
  int by = 0;
  if (moved(before->content, after->content, 1)) {
    by = 1;
  } else if (moved(before->content, after->content, -1)) {
    by = -1;
  } else {
    return std::nullopt;
  }
  // Every row of the new screen, and the one the scroll takes away, leaves the rows after it
  // as they would be after a reset (every other row of the last screen is one of the new's).
  const std::string_view gone = by > 0 ? before->content.front() : before->content.back();
  if (!leaves_nothing_behind(gone) || !none_leave_anything_behind(*after_segments) ||
      !none_leave_anything_behind(before->bottom)) {
    return std::nullopt;
  }

  // SGR 0 first, so that the row the scroll opens is blank in the default colours; DECSTBM over
  // the content rows, LF on the last of them (or RI on the first), and the margins back.
  std::string out = "\x1b[0m";
  fmt::format_to(std::back_inserter(out), "\x1b[{};{}r", content.first + 1, end);
  const std::uint32_t new_row = by > 0 ? end - 1 : content.first;
  move_cursor(out, new_row);
  out += by > 0 ? "\n" : "\x1bM";
  out += "\x1b[r";
  move_cursor(out, new_row);
  out += by > 0 ? after->content.back() : after->content.front();
  // The bottom row as the whole screen would leave it, over whatever it said last.
  move_cursor(out, size.rows - 1u);
  out += "\x1b[0m\x1b[2K";
  for (const Segment& segment : after->bottom) {
    move_cursor(out, segment.row);
    out += segment.bytes;
  }
  return out;
}

}  // namespace scrivel
