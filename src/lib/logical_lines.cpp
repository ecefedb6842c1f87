// SPDX-License-Identifier: MIT
// The runs of continuation rows and of prefix widths, and the arithmetic between rows and lines
// over them: binary searches, so that any conversion costs the log of the runs.
#include "logical_lines.hpp"

#include <algorithm>
#include <iterator>

namespace scrivel {

void LogicalLines::add(std::uint64_t row, bool continues, std::uint16_t prefix,
                       bool puts_in_lines) {
  if (row < rows_) clear();
  // Rows added without a description begin lines of their own, without a prefix.
  if (row > rows_ && !prefixes_.empty() && prefixes_.back().columns != 0) {
    prefixes_.push_back({rows_, 0});
  }
  if (continues && row > 0) {
    if (continued_.empty() || continued_.back().first + run_length(continued_.size() - 1) != row) {
      continued_.push_back({row, continued_rows_});
    }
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

std::uint64_t LogicalLines::run_length(std::size_t run) const {
  const std::uint64_t next =
      run + 1 < continued_.size() ? continued_[run + 1].before : continued_rows_;
  return next - continued_[run].before;
}

std::uint64_t LogicalLines::continued_to(std::uint64_t row) const {
  const auto after = std::ranges::upper_bound(continued_, row, {}, &Continued::first);
  if (after == continued_.begin()) return 0;
  const auto run = static_cast<std::size_t>(after - continued_.begin()) - 1;
  return continued_[run].before + std::min(row - continued_[run].first + 1, run_length(run));
}

std::uint64_t LogicalLines::line_of(std::uint64_t row) const {
  return row - continued_to(row);
}

std::uint64_t LogicalLines::first_row(std::uint64_t line) const {
  // The line a run goes on with is the one of the row before its first; the runs of lines
  // before `line` hold every continuation row above its first row.
  const auto run = std::ranges::lower_bound(
      continued_, line, {}, [](const Continued& c) { return c.first - 1 - c.before; });
  return line + (run == continued_.end() ? continued_rows_ : run->before);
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
