// SPDX-License-Identifier: MIT
// Wrapping a line at display time: where each row of a line ends at a width, how many rows it
// takes, and the rows walked backwards through the row starts of the line at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace scrivel {

// A row of a wrapped line holds the most characters that fit in the width, measured as the
// line cut measures (escape sequences no column, tabs to the next multiple of 8, wide
// characters two columns). Tab stops count from the row's start, as a terminal's own do when the
// row is written from its left edge; a tab whose stop lies past the right edge ends its row,
// shown up to the edge. A wide character that does not fit starts the next row; characters of
// no width stay on the row of the character before them; escape sequences go with what follows
// them, and those at the line's end on its last row. Every row holds at least one character, so
// a wide character fills a row of a one-column width alone. An empty line is one empty row.
//
// A width of 0 counts as 1.

// Where the row that starts at byte `from` of `line` ends: the start of the next row, or the
// line's size for its last row.
std::size_t row_end(std::string_view line, std::size_t from, std::uint16_t width) noexcept;

// The rows the line takes: at least 1.
std::uint64_t row_count(std::string_view line, std::uint16_t width) noexcept;

// The start of every row of the line, in order, the first 0.
void row_starts(std::string_view line, std::uint16_t width, std::vector<std::size_t>& starts);

// Which row of `starts` holds byte `offset` of the line: the last row that starts at or before it.
std::size_t row_holding(std::span<const std::size_t> starts, std::size_t offset) noexcept;

// The row starts of the few lines last asked about, so that walking rows backwards through a
// long line does not wrap it again from its start at every step. A line is known by a key of the
// caller's (its number, or its start in a file) with its size and the width; the caller asks
// again with another key when a line's text changes.
class RowStartCache {
 public:
  // The row starts of `line` at `width`, computed once for the key, size and width.
  std::span<const std::size_t> starts(std::uint64_t key, std::string_view line,
                                      std::uint16_t width);
  // The start of the row before the one that holds byte `offset`; nothing on the first row.
  std::optional<std::size_t> previous_row_start(std::uint64_t key, std::string_view line,
                                                std::uint16_t width, std::size_t offset);
  void clear() noexcept;

 private:
  struct Entry {
    std::uint64_t key = 0;
    std::size_t size = 0;
    std::uint16_t width = 0;
    std::uint64_t used = 0;  // 0: empty
    std::vector<std::size_t> starts;
  };
  static constexpr std::size_t kEntries = 4;
  Entry entries_[kEntries];
  std::uint64_t clock_ = 0;
};

}  // namespace scrivel
