// SPDX-License-Identifier: MIT
// The walk over a file's rows: a line's rows from the row start cache, the lines before and
// after from the file, so that a move reads only the lines it passes.
#include "file_view.hpp"

#include <algorithm>

namespace scrivel {
namespace {

// In static storage because row_starts hands out a span over it, which has to outlive the call.
constexpr std::size_t kOneRow[] = {0};
// How far the index is built on its own to give a line's number or the count: a short count.
constexpr std::uint64_t kCheapIndex = 16ull << 20;

// The filter yields bare starts, so the number is left unset for known_number to work out if
// asked.
LinePlace at_start(std::uint64_t start) {
  return LinePlace{start, std::nullopt};
}

}  // namespace

std::optional<LinePlace> FileView::first_shown() const noexcept {
  if (!filter) return lines_.first();
  if (filter->count() == 0) return std::nullopt;
  return at_start((*filter)[0]);
}

Result<std::optional<LinePlace>> FileView::next_shown(const LinePlace& line) {
  if (!filter) return lines_.next(line);
  // Searching from one byte past the line's start skips the line itself, and works even if the
  // filter does not show that line. With shown starts 0, 40 and 90, a line at 40 looks from 41 and
  // gets 90.
  const std::size_t next = filter->first_from(line.start + 1);
  if (next >= filter->count()) return std::nullopt;
  return at_start((*filter)[next]);
}

Result<std::optional<LinePlace>> FileView::previous_shown(const LinePlace& line) {
  if (!filter) return lines_.previous(line);
  const std::size_t at = filter->first_from(line.start);
  if (at == 0) return std::nullopt;
  return at_start((*filter)[at - 1]);
}

Result<std::optional<LinePlace>> FileView::last_shown() {
  if (!filter) return lines_.last();
  if (filter->count() == 0) return std::nullopt;
  return at_start((*filter)[filter->count() - 1]);
}

Result<FileLineText> FileView::read(std::uint64_t start) {
  auto text = lines_.read(start, kLongestShown);
  // The form may lie in shown_, which the next read reuses, so callers finish with one line's text
  // before reading another.
  if (text && display_) text->text = display_(text->text, shown_);
  return text;
}

std::span<const std::size_t> FileView::row_starts(std::uint64_t start, std::string_view text,
                                                  FileLayout layout) {
  if (!layout.wrap) return kOneRow;
  return rows_.starts(start, text, layout.width);
}

Result<FileRow> FileView::aligned(FileRow row, FileLayout layout) {
  // Offset 0 begins a row in either layout, so the line need not be read.
  if (row.offset == 0 || empty()) return row;
  if (!layout.wrap) return FileRow{row.line, 0};
  const auto text = read(row.line.start);
  if (!text) return fail(text.error());
  const auto starts = row_starts(row.line.start, text->text, layout);
  // With row starts 0, 80 and 160, an offset of 100 left from another width becomes 80.
  row.offset = starts[row_holding(starts, static_cast<std::size_t>(row.offset))];
  return row;
}

Result<std::uint64_t> FileView::down(FileRow& row, std::uint64_t n, FileLayout layout,
                                     std::optional<FileRow> limit) {
  std::uint64_t moved = 0;
  while (n > 0 && !empty() && !(limit && !(row < *limit))) {
    if (layout.wrap) {
      const auto text = read(row.line.start);
      if (!text) return fail(text.error());
      const auto starts = row_starts(row.line.start, text->text, layout);
      const std::size_t at = row_holding(starts, static_cast<std::size_t>(row.offset));
      if (at + 1 < starts.size()) {
        // At most to the line's last row: from row 1 of 5 with n = 10 the step is 3, and the 7
        // left go on from the next line.
        std::uint64_t step = std::min<std::uint64_t>(n, starts.size() - 1 - at);
        // A limit inside this line stops the walk on it.
        if (limit && limit->line.start == row.line.start) {
          const std::size_t to = row_holding(starts, static_cast<std::size_t>(limit->offset));
          step = std::min<std::uint64_t>(step, to > at ? to - at : 0);
          // The limit's byte can lie in the row already reached; without this break n would never
          // shrink and the loop would not end.
          if (step == 0) break;
        }
        row.offset = starts[at + step];
        n -= step;
        moved += step;
        continue;
      }
    }
    const auto next = next_shown(row.line);
    if (!next) return fail(next.error());
    // No line follows: the row stays on the last one and the count falls short of n, which fits
    // relies on.
    if (!*next) break;
    row = FileRow{**next, 0};
    --n;
    ++moved;
  }
  return moved;
}

Result<std::uint64_t> FileView::up(FileRow& row, std::uint64_t n, FileLayout layout) {
  std::uint64_t moved = 0;
  while (n > 0 && !empty()) {
    if (layout.wrap && row.offset > 0) {
      const auto text = read(row.line.start);
      if (!text) return fail(text.error());
      const auto starts = row_starts(row.line.start, text->text, layout);
      const std::size_t at = row_holding(starts, static_cast<std::size_t>(row.offset));
      // An offset inside the first row gives a step of 0: the row snaps to 0 uncounted, and the
      // next pass goes to the line before.
      const std::uint64_t step = std::min<std::uint64_t>(n, at);
      row.offset = starts[at - step];
      n -= step;
      moved += step;
      continue;
    }
    const auto previous = previous_shown(row.line);
    if (!previous) return fail(previous.error());
    if (!*previous) break;
    row = FileRow{**previous, 0};
    if (layout.wrap) {
      const auto text = read(row.line.start);
      if (!text) return fail(text.error());
      // Coming from below, a wrapped line is entered at its last row.
      row.offset = row_starts(row.line.start, text->text, layout).back();
    }
    --n;
    ++moved;
  }
  return moved;
}

Result<FileRow> FileView::last_page(std::uint16_t page, FileLayout layout) {
  const auto last = last_shown();
  if (!last) return fail(last.error());
  if (!*last) return FileRow{};
  FileRow row{**last, 0};
  if (layout.wrap) {
    const auto text = read(row.line.start);
    if (!text) return fail(text.error());
    row.offset = row_starts(row.line.start, text->text, layout).back();
  }
  // A page of 0 is kept out too, as 0 - 1u would wrap around and send the row to the top of the
  // file.
  if (page > 1) {
    if (auto moved = up(row, page - 1u, layout); !moved) return fail(moved.error());
  }
  return row;
}

Result<bool> FileView::fits(std::uint64_t rows, FileLayout layout) {
  if (empty()) return true;
  if (rows == 0) return false;
  FileRow row{*first_shown(), 0};
  const auto moved = down(row, rows, layout);
  if (!moved) return fail(moved.error());
  // A walk from the first of R rows moves at most R - 1. For 3 rows asked, a file of 3 moves 2 and
  // fits; one of 4 moves 3 and does not.
  return *moved < rows;
}

std::optional<std::uint64_t> FileView::known_number(const LinePlace& line) {
  if (line.number) return line.number;
  // Bounds the indexing one call may cause: with the index at 10 MiB, a line starting beyond 26
  // MiB gets no number.
  if (line.start > lines_.indexed_end() + kCheapIndex) return std::nullopt;
  const auto numbered = lines_.numbered(line);
  // A failure only means the number is not known; the error goes no further.
  if (!numbered) return std::nullopt;
  return numbered->number;
}

std::optional<std::uint64_t> FileView::known_count() {
  if (const auto count = lines_.line_count()) return count;
  // Counting has to reach the end of the file, so the distance is taken from its size. The count
  // is of the file's lines, whatever the filter shows.
  if (lines_.size() > lines_.indexed_end() + kCheapIndex) return std::nullopt;
  const auto counted = lines_.count_lines();
  if (!counted) return std::nullopt;
  return *counted;
}

}  // namespace scrivel
