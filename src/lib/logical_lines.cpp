// SPDX-License-Identifier: MIT
// The continuation bits and the runs of prefix widths, and the arithmetic between rows and lines
// over them: a count kept for every 64 rows and a population count within them, so that any
// conversion costs a binary search over the words.
#include "logical_lines.hpp"

#include <algorithm>
#include <bit>
#include <iterator>

namespace scrivel {
namespace {

constexpr std::uint64_t kWordRows = 64;

// The rows of a word that begin lines, before its first one.
std::uint64_t line_rows_before(std::size_t word, std::uint64_t continued_before) {
  return word * kWordRows - continued_before;
}

// The place of the `n`th clear bit of `bits` (n from 0), which has more than n of them.
unsigned nth_clear_bit(std::uint64_t bits, std::uint64_t n) {
  std::uint64_t clear = ~bits;
  for (; n > 0; --n) clear &= clear - 1;
  return static_cast<unsigned>(std::countr_zero(clear));
}

}  // namespace

void LogicalLines::add(std::uint64_t row, bool continues, std::uint16_t prefix,
                       bool puts_in_lines) {
  if (row < rows_) clear();
  // Rows added without a description begin lines of their own, without a prefix.
  if (row > rows_ && !prefixes_.empty() && prefixes_.back().columns != 0) {
    prefixes_.push_back({rows_, 0});
  }
  if (continues && row > 0) {
    const std::uint64_t word = row / kWordRows;
    // Every continuation row so far is above this one, so ahead of each word added.
    while (continued_.size() <= word) continued_.push_back({continued_rows_, 0});
    continued_[word].bits |= std::uint64_t{1} << (row % kWordRows);
    ++continued_rows_;
  }
  const std::uint16_t before = prefixes_.empty() ? 0 : prefixes_.back().columns;
  if (prefix != before) prefixes_.push_back({row, prefix});
  rows_ = row + 1;
  on_ = on_ || puts_in_lines;
}

void LogicalLines::clear() noexcept {
  continued_.clear();
  continued_rows_ = 0;
  prefixes_.clear();
  rows_ = 0;
  on_ = false;
}

std::uint64_t LogicalLines::continued_to(std::uint64_t row) const {
  const std::uint64_t word = row / kWordRows;
  if (word >= continued_.size()) return continued_rows_;
  const unsigned bit = static_cast<unsigned>(row % kWordRows);
  const std::uint64_t at_or_above =
      bit == kWordRows - 1 ? ~std::uint64_t{0} : (std::uint64_t{2} << bit) - 1;
  const ContinuedWord& w = continued_[word];
  return w.before + static_cast<std::uint64_t>(std::popcount(w.bits & at_or_above));
}

std::uint64_t LogicalLines::line_of(std::uint64_t row) const {
  return row - continued_to(row);
}

std::uint64_t LogicalLines::first_row(std::uint64_t line) const {
  // The first row of a line is the line's place among the rows that begin lines: the last word
  // with no more of those ahead of it than `line` holds it, if any word does.
  std::size_t lo = 0;
  std::size_t hi = continued_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (line_rows_before(mid, continued_[mid].before) <= line) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0) {
    const std::size_t word = lo - 1;
    const ContinuedWord& w = continued_[word];
    const std::uint64_t n = line - line_rows_before(word, w.before);
    const auto clear_bits = static_cast<std::uint64_t>(kWordRows - std::popcount(w.bits));
    if (n < clear_bits) return word * kWordRows + nth_clear_bit(w.bits, n);
  }
  // Past the last word every row begins a line.
  return line + continued_rows_;
}

std::uint64_t LogicalLines::lines_in(std::uint64_t rows) const {
  return rows == 0 ? 0 : line_of(rows - 1) + 1;
}

std::uint16_t LogicalLines::prefix(std::uint64_t row) const {
  if (row >= rows_) return 0;
  const auto after = std::ranges::upper_bound(prefixes_, row, {}, &Prefix::first);
  return after == prefixes_.begin() ? 0 : std::prev(after)->columns;
}

}  // namespace scrivel
