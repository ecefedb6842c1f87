// SPDX-License-Identifier: MIT
// A row's text after its prefix, a line's text from its rows, and the marks of a pattern over a
// line's text carried back to the rows that show it.
#include "line_text.hpp"

#include <algorithm>

namespace scrivel {
namespace {

// Calls `visit(begin, end)` for each character (or tab) of `row` that starts at display column
// `prefix` or later, in order. Escape sequences are no characters; a character is the prefix's
// when it starts inside it.
template <typename Visit>
void each_text_character(std::string_view row, std::uint16_t prefix, Visit visit) {
  std::uint64_t column = 0;
  for (std::size_t at = 0; at < row.size();) {
    const Token token = next_token(row, at);
    if (token.kind != TokenKind::Escape) {
      // Only the starting column counts: with a prefix of 4, a tab at column 2 reaches column 8
      // but is left out whole, while a character of no width right after the prefix's last one
      // starts at column 4 and is visited.
      if (column >= prefix) visit(at, token.end);
      column =
          token.kind == TokenKind::Tab ? (column / kTabStop + 1) * kTabStop : column + token.width;
    }
    at = token.end;
  }
}

// Such a line can be matched on its stored row, whose byte offsets are already those its marks
// need; any other line has to go through LineText.
bool is_plain_line(const ContentLines& content, std::uint64_t first, std::uint64_t end) {
  return end - first == 1 && content.prefix(first) == 0;
}

}  // namespace

void append_row_text(std::string& out, std::string_view row, std::uint16_t prefix) {
  each_text_character(row, prefix, [&](std::size_t begin, std::size_t end) {
    out.append(row, begin, end - begin);
  });
}

std::size_t row_text_size(std::string_view row, std::uint16_t prefix) {
  std::size_t size = 0;
  each_text_character(row, prefix,
                      [&](std::size_t begin, std::size_t end) { size += end - begin; });
  return size;
}

void row_text_origins(std::string_view row, std::uint16_t prefix,
                      std::vector<std::size_t>& origins) {
  origins.clear();
  each_text_character(row, prefix, [&](std::size_t begin, std::size_t end) {
    // Escape sequences leave gaps in the offsets: for a row of "a", a four-byte escape sequence
    // and "b", the origins are 0 and 5.
    for (std::size_t i = begin; i < end; ++i) origins.push_back(i);
  });
}

void LineText::make(const ContentLines& content, std::uint64_t line) {
  first_row_ = content.first_row(line);
  const std::uint64_t end = content.end_row(line);
  text_.clear();
  starts_.clear();
  for (std::uint64_t row = first_row_; row < end; ++row) {
    starts_.push_back(text_.size());
    append_row_text(text_, content.rows()[row], content.prefix(row));
  }
  // The closing entry lets row k's part be read as starts_[k] to starts_[k + 1] for the last row
  // too, and is why row_count() is one less than the entries.
  starts_.push_back(text_.size());
}

bool line_matches(const ContentLines& content, std::uint64_t line, const Pattern& pattern,
                  TextScratch& scratch) {
  // Without grouping, line numbers are row numbers, so `line` indexes the rows directly.
  if (!content.in_lines()) return pattern.matches(content.rows()[line]);
  const std::uint64_t first = content.first_row(line);
  if (is_plain_line(content, first, content.end_row(line))) {
    return pattern.matches(content.rows()[first]);
  }
  scratch.line.make(content, line);
  return pattern.matches_text(scratch.line.text());
}

void marks_in_rows(const ContentLines& content, std::uint64_t first, const Pattern& pattern,
                   TextScratch& scratch, std::span<std::vector<Mark>> marks) {
  const Lines& rows = content.rows();
  const std::uint64_t end = first + marks.size();
  for (std::uint64_t row = first; row < end;) {
    const std::uint64_t line = content.line_of(row);
    const std::uint64_t line_first = content.first_row(line);
    const std::uint64_t line_end = content.in_lines() ? content.end_row(line) : row + 1;
    if (!content.in_lines() || is_plain_line(content, line_first, line_end)) {
      pattern.marks_in(rows[row], marks[row - first]);
      ++row;
      continue;
    }
    LineText& text = scratch.line;
    // The text is made from the line's first row even when `first` falls in its middle, so a match
    // that begins above the range is still found and marked on the rows inside it.
    text.make(content, line);
    pattern.marks_in_text(text.text(), scratch.marks);
    const std::span<const Mark> found = scratch.marks;
    for (const std::uint64_t last = std::min(line_end, end); row < last; ++row) {
      std::vector<Mark>& out = marks[row - first];
      // Cleared before the early `continue`, so that a row without a match does not keep marks
      // from an earlier call.
      out.clear();
      const std::size_t from = text.row_start(row - line_first);
      const std::size_t to = text.row_start(row - line_first + 1);
      // The first mark that ends after this row's part begins; this needs the marks in order of
      // their ends. With a part of 10 to 20, a mark 4 to 10 is passed over and one 8 to 12 is
      // taken.
      auto mark = std::ranges::upper_bound(found, from, {}, &Mark::end);
      // A row without text must stop here: a match running across it would pass the other tests
      // and index an empty `origins`.
      if (from == to || mark == found.end() || mark->begin >= to) continue;
      row_text_origins(rows[row], content.prefix(row), scratch.origins);
      for (; mark != found.end() && mark->begin < to; ++mark) {
        const std::size_t begin = scratch.origins[std::max(mark->begin, from) - from];
        // Taken from the last marked byte plus one, not from the byte after the mark, which may
        // not exist in this row and may lie beyond an escape sequence. For a part of 10 to 20 and
        // a mark 8 to 12, the range runs from origins[0] to origins[1] + 1.
        const std::size_t past = scratch.origins[std::min(mark->end, to) - from - 1] + 1;
        // Marks that touch in the row's bytes become one range; those with an escape sequence
        // between them stay apart.
        if (!out.empty() && out.back().end >= begin) {
          out.back().end = past;
        } else {
          out.push_back({begin, past});
        }
      }
    }
  }
}

std::optional<std::uint64_t> find_matching_line(const ContentLines& content, const Pattern& pattern,
                                                std::uint64_t from, std::uint64_t end,
                                                bool backward, TextScratch& scratch,
                                                SearchStop* stop) {
  // A line can cost the matcher its whole match limit, so the stop is asked by lines, not time.
  constexpr std::uint64_t kLinesPerStop = 4;
  const auto stopped = [stop](std::uint64_t i) {
    return stop != nullptr && i % kLinesPerStop == 0 && (*stop)();
  };
  const std::uint64_t lines = content.line_count();
  if (!backward) {
    for (std::uint64_t i = from; i < end && i < lines; ++i) {
      if (stopped(i)) return std::nullopt;
      if (line_matches(content, i, pattern, scratch)) return i;
    }
  } else {
    for (std::uint64_t i = std::min(from, lines); i > end; --i) {
      if (stopped(i)) return std::nullopt;
      if (line_matches(content, i - 1, pattern, scratch)) return i - 1;
    }
  }
  return std::nullopt;
}

}  // namespace scrivel
