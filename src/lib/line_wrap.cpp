// SPDX-License-Identifier: MIT
// The wrap of a line: one pass over its tokens per row, runs of printable ASCII taken a run at a
// time, and a few lines' row starts kept for walking back.
#include "line_wrap.hpp"

#include <algorithm>

#include "line_cut.hpp"

namespace scrivel {
namespace {

// The cast keeps bytes from 0x80 up from comparing as negative where char is signed. Each byte
// accepted here is one column wide, which lets row_end count columns by bytes.
bool printable_ascii(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7e;
}

}  // namespace

std::size_t row_end(std::string_view line, std::size_t from, std::uint16_t width) noexcept {
  const std::uint64_t columns = std::max<std::uint16_t>(width, 1);
  std::uint64_t column = 0;
  std::size_t end = from;  // past the last token the row takes
  bool shown = false;      // the row holds a character with columns, or a tab
  for (std::size_t at = from; at < line.size();) {
    if (printable_ascii(line[at])) {
      // Returns `end`, not `at`: escape sequences passed since the last character then open the
      // next row.
      if (column >= columns) return end;
      // At least one byte past `at`, since there is a free column and a byte left. At column 78 of
      // 80, the run takes two bytes at most.
      const std::size_t limit = at + std::min<std::uint64_t>(columns - column, line.size() - at);
      std::size_t run = at + 1;
      while (run < limit && printable_ascii(line[run])) ++run;
      column += run - at;
      shown = true;
      at = end = run;
      continue;
    }
    const Token token = next_token(line, at);
    switch (token.kind) {
      case TokenKind::Escape:
        // Taken with the character after it, or with the line's end.
        break;
      case TokenKind::Tab:
        if (column >= columns) return end;
        // Cut at the edge: at column 9 of a width of 10 the stop would be 16, but the column
        // becomes 10 and the row is full.
        column = std::min((column / kTabStop + 1) * kTabStop, columns);
        shown = true;
        end = token.end;
        break;
      case TokenKind::Text:
        if (token.width > 0) {
          // Without `shown`, a wide character in a one-column row would end the row where it
          // began, and the loops over row_end would never advance.
          if (shown && column + token.width > columns) return end;
          column += token.width;
          shown = true;
        }
        end = token.end;
        break;
    }
    at = token.end;
  }
  // Reaching the line's end takes in trailing escape sequences, which `end` does not cover.
  return line.size();
}

std::uint64_t row_count(std::string_view line, std::uint16_t width) noexcept {
  // Starting at 1 covers the empty line, for which the loop does not run. With 200 ASCII
  // characters at width 80, rows start at 0, 80 and 160, giving 3.
  std::uint64_t rows = 1;
  for (std::size_t at = row_end(line, 0, width); at < line.size(); at = row_end(line, at, width)) {
    ++rows;
  }
  return rows;
}

void row_starts(std::string_view line, std::uint16_t width, std::vector<std::size_t>& starts) {
  starts.assign(1, 0);
  for (std::size_t at = row_end(line, 0, width); at < line.size(); at = row_end(line, at, width)) {
    starts.push_back(at);
  }
}

std::size_t row_holding(std::span<const std::size_t> starts, std::size_t offset) noexcept {
  // With starts 0, 80 and 160, offset 80 gives row 1, and any offset from 160 up gives row 2.
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
}

// The span points into an entry's own vector, so use it before the next call, which may refill
// that entry.
std::span<const std::size_t> RowStartCache::starts(std::uint64_t key, std::string_view line,
                                                   std::uint16_t width) {
  ++clock_;
  Entry* oldest = &entries_[0];
  for (Entry& entry : entries_) {
    // The test of `used` keeps an empty entry, whose fields are all 0, from passing for an empty
    // line with key 0 and width 0.
    if (entry.used != 0 && entry.key == key && entry.size == line.size() && entry.width == width) {
      entry.used = clock_;
      return entry.starts;
    }
    // Empty entries have the lowest `used`, so they are filled before the least recently used line
    // is replaced.
    if (entry.used < oldest->used) oldest = &entry;
  }
  row_starts(line, width, oldest->starts);
  oldest->key = key;
  oldest->size = line.size();
  oldest->width = width;
  oldest->used = clock_;
  return oldest->starts;
}

std::optional<std::size_t> RowStartCache::previous_row_start(std::uint64_t key,
                                                             std::string_view line,
                                                             std::uint16_t width,
                                                             std::size_t offset) {
  const std::span<const std::size_t> all = starts(key, line, width);
  const std::size_t row = row_holding(all, offset);
  if (row == 0) return std::nullopt;
  return all[row - 1];
}

void RowStartCache::clear() noexcept {
  // The vectors keep their storage for the next lines.
  for (Entry& entry : entries_) entry.used = 0;
}

}  // namespace scrivel
