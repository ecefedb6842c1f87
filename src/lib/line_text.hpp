// SPDX-License-Identifier: MIT
// The text of the host's lines as the search and the place read it: what their rows show after
// their prefix, escape sequences left out, one line's rows joined into one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content_lines.hpp"
#include "line_cut.hpp"
#include "pattern.hpp"

namespace scrivel {

// Appends to `out` the text of `row`: the bytes of its characters from display column `prefix`
// on, without its escape sequences.
void append_row_text(std::string& out, std::string_view row, std::uint16_t prefix);
// The size of that text.
std::size_t row_text_size(std::string_view row, std::uint16_t prefix);
// Where each byte of that text lies in the row: `origins` becomes one entry a byte.
void row_text_origins(std::string_view row, std::uint16_t prefix,
                      std::vector<std::size_t>& origins);

// The text of one line, made from its rows, and where each row's part of it begins.
class LineText {
 public:
  void make(const ContentLines& content, std::uint64_t line);

  std::string_view text() const noexcept { return text_; }
  std::uint64_t first_row() const noexcept { return first_row_; }
  std::uint64_t row_count() const noexcept { return starts_.size() - 1; }
  // Where the part of the line's row `k` (from its first) begins in text(); k = row_count()
  // gives the text's size.
  std::size_t row_start(std::uint64_t k) const noexcept { return starts_[k]; }

 private:
  std::string text_;
  std::vector<std::size_t> starts_{0};
  std::uint64_t first_row_ = 0;
};

// What matching and marking lines reuse from one line to the next.
struct TextScratch {
  LineText line;
  std::vector<Mark> marks;           // the marks of a whole line's text
  std::vector<std::size_t> origins;  // the row's byte of each byte of one row's text
};

// Whether line `line` of the content holds a match of `pattern`. A line of one row without a
// prefix is matched where it is stored, with no copy.
bool line_matches(const ContentLines& content, std::uint64_t line, const Pattern& pattern,
                  TextScratch& scratch);

// The marks of `pattern` in rows [first, first + marks.size()) of the content, one entry of
// `marks` a row, each as byte ranges of that row: a match that crosses from one row of a line
// into the next is marked on both.
void marks_in_rows(const ContentLines& content, std::uint64_t first, const Pattern& pattern,
                   TextScratch& scratch, std::span<std::vector<Mark>> marks);

// The first line from `from` on (forward) or before `from` (backward) that matches, looking at
// lines [from, end) forward or [end, from) backward; nothing when none does or `stop` ends it.
std::optional<std::uint64_t> find_matching_line(const ContentLines& content, const Pattern& pattern,
                                                std::uint64_t from, std::uint64_t end,
                                                bool backward, TextScratch& scratch,
                                                SearchStop* stop = nullptr);

}  // namespace scrivel
