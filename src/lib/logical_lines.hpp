// SPDX-License-Identifier: MIT
// Which content rows make up each of the host's lines, and how wide each row's prefix is: a bit
// for each row that goes on with the line before it, and the prefix widths as runs, so that a row
// with the prefix of the row before costs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "scrivel/mapped_array.hpp"

namespace scrivel {

class LogicalLines {
 public:
  // Whether the host has put the content in lines since the last clear.
  bool on() const noexcept { return on_; }
  // The rows described, from the first: the rows after them each begin a line, prefix 0.
  std::uint64_t rows() const noexcept { return rows_; }

  // Describes row `row`, the last one of the content: it begins a line, or with `continues`
  // goes on with the line of the row before (the first row always begins one), and its first
  // `prefix` columns are no part of the line's text. `puts_in_lines` turns the grouping on. A
  // row below the ones described means the content was emptied behind this record's back: the
  // record starts again.
  void add(std::uint64_t row, bool continues, std::uint16_t prefix, bool puts_in_lines);
  // Forgets every row, keeping the storage, and turns the grouping off.
  void clear() noexcept;

  // The line that row `row` belongs to.
  std::uint64_t line_of(std::uint64_t row) const;
  // The first row of line `line`; for the line after the last, the number of rows.
  std::uint64_t first_row(std::uint64_t line) const;
  // The number of lines in the first `rows` rows.
  std::uint64_t lines_in(std::uint64_t rows) const;
  // The prefix columns of row `row`.
  std::uint16_t prefix(std::uint64_t row) const;

 private:
  // Rows 64 * i to 64 * i + 63, for the word at index i: bit b set where row 64 * i + b goes on
  // with the line before it, and the number of such rows ahead of the word's first.
  struct ContinuedWord {
    std::uint64_t before = 0;
    std::uint64_t bits = 0;
  };
  // From row `first` on, rows have `columns` prefix columns.
  struct Prefix {
    std::uint64_t first = 0;
    std::uint16_t columns = 0;
  };

  // Continuation rows at or above row `row`.
  std::uint64_t continued_to(std::uint64_t row) const;

  // Up to the word of the last continuation row: the rows past it begin lines.
  MappedArray<ContinuedWord> continued_;
  std::uint64_t continued_rows_ = 0;
  std::vector<Prefix> prefixes_;
  std::uint64_t rows_ = 0;
  bool on_ = false;
};

}  // namespace scrivel
