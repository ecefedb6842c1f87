// SPDX-License-Identifier: MIT
// The content as the search, the position and the place see it: the host's lines over the rows
// that show them, or, for content the host did not put in lines, each row a line of its own.
#pragma once

#include <cstdint>

#include "logical_lines.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/pager.hpp"

namespace scrivel {

class ContentLines {
 public:
  // A grouping that is off, or that describes more rows than there are, counts as none.
  ContentLines(const Lines& rows, const LogicalLines* groups) noexcept
      : rows_(rows),
        groups_(groups != nullptr && groups->on() && groups->rows() <= rows.size() ? groups
                                                                                   : nullptr) {}

  bool in_lines() const noexcept { return groups_ != nullptr; }
  const Lines& rows() const noexcept { return rows_; }
  std::uint64_t row_count() const noexcept { return rows_.size(); }
  std::uint64_t line_count() const {
    return groups_ != nullptr ? groups_->lines_in(rows_.size()) : rows_.size();
  }
  // For a row below row_count().
  std::uint64_t line_of(std::uint64_t row) const {
    return groups_ != nullptr ? groups_->line_of(row) : row;
  }
  // For a line up to line_count(), which gives row_count().
  std::uint64_t first_row(std::uint64_t line) const {
    return groups_ != nullptr ? groups_->first_row(line) : line;
  }
  // One past the last row of a line below line_count().
  std::uint64_t end_row(std::uint64_t line) const { return first_row(line + 1); }
  std::uint16_t prefix(std::uint64_t row) const {
    return groups_ != nullptr ? groups_->prefix(row) : 0;
  }

 private:
  const Lines& rows_;
  const LogicalLines* groups_;
};

// The content of the pager behind `handle`.
ContentLines content_of(const PagerHandle& handle);

}  // namespace scrivel
