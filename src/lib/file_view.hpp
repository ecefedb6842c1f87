// SPDX-License-Identifier: MIT
// A regular file as the pager's content: the row on top, and the walk over the file's rows,
// each line one row cut at the width or wrapped over as many as it takes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_filter.hpp"
#include "file_lines.hpp"
#include "file_search.hpp"
#include "file_watch.hpp"
#include "line_wrap.hpp"
#include "scrivel/error.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/place.hpp"

namespace scrivel {

// How the file's lines make rows: cut at the width (one row a line), or wrapped at it.
struct FileLayout {
  std::uint16_t width = 80;  // the columns of a row's text, the gutter's left out
  bool wrap = false;
};

// A row of the file: its line, and the byte of that line's text as shown where the row begins
// (0 for the first row of a line, and for every line that is not wrapped).
struct FileRow {
  LinePlace line;
  std::uint64_t offset = 0;
  friend bool operator==(const FileRow& a, const FileRow& b) {
    return a.line.start == b.line.start && a.offset == b.offset;
  }
  // Rows compare by where they begin in the file.
  friend bool operator<(const FileRow& a, const FileRow& b) {
    return a.line.start != b.line.start ? a.line.start < b.line.start : a.offset < b.offset;
  }
};

// The bytes of a line that are shown, searched on screen and wrapped; the rest of a longer one
// is not.
inline constexpr std::size_t kLongestShown = 1u << 20;
static_assert(FilterLayout{}.longest == kLongestShown, "a filter matches what is shown");
static_assert(SearchLayout{}.longest == kLongestShown, "a search matches what is shown");

class FileView {
 public:
  explicit FileView(FileLines lines, DisplayLine display = nullptr) noexcept
      : lines_(std::move(lines)), display_(std::move(display)) {}

  FileLines& lines() noexcept { return lines_; }
  const FileLines& lines() const noexcept { return lines_; }
  // Whether no line shows: the file has none, or the filter shows none of those it has found.
  bool empty() const noexcept { return lines_.size() == 0 || (filter && filter->count() == 0); }
  // Whether lines show in a display form of the host's, whose bytes are not the file's.
  bool displayed() const noexcept { return static_cast<bool>(display_); }

  // The lines shown: every line of the file, or those the filter shows, in file order. A line
  // after the first reached through the filter carries no number.
  std::optional<LinePlace> first_shown() const noexcept;
  Result<std::optional<LinePlace>> next_shown(const LinePlace& line);
  Result<std::optional<LinePlace>> previous_shown(const LinePlace& line);
  Result<std::optional<LinePlace>> last_shown();

  // The row on top. A file with no lines has the row at 0.
  const FileRow& top() const noexcept { return top_; }
  void set_top(FileRow row) noexcept { top_ = row; }

  // The text of the line that starts at `start` as it is shown: its display form when the host
  // gave one, of its bytes as far as they are shown: a line longer than kLongestShown is cut
  // there, so that one line never holds more memory than that.
  Result<FileLineText> read(std::uint64_t start);

  // The row starts of the line that starts at `start` and reads `text`, at the layout's width:
  // one start (0) when the layout does not wrap.
  std::span<const std::size_t> row_starts(std::uint64_t start, std::string_view text,
                                          FileLayout layout);
  // `row` with its offset on a row start of the layout: the row that holds its byte.
  Result<FileRow> aligned(FileRow row, FileLayout layout);

  // Moves `row` down `n` rows, no further than the last row nor past `limit`: the rows moved.
  Result<std::uint64_t> down(FileRow& row, std::uint64_t n, FileLayout layout,
                             std::optional<FileRow> limit = std::nullopt);
  // Moves `row` up `n` rows, no further than the first: the rows moved.
  Result<std::uint64_t> up(FileRow& row, std::uint64_t n, FileLayout layout);
  // The top of the last page of `page` rows: the last row, `page - 1` rows up; the first row
  // when the file has fewer rows.
  Result<FileRow> last_page(std::uint16_t page, FileLayout layout);
  // Whether the file's rows fit in `rows` rows.
  Result<bool> fits(std::uint64_t rows, FileLayout layout);
  // The number of `line` when it is known or cheap to know: the index reaches it, or would
  // with a short count.
  std::optional<std::uint64_t> known_number(const LinePlace& line);
  // The number of lines when they are counted, or cheap to count: the index is near the end.
  std::optional<std::uint64_t> known_count();
  // The rows of lines known by their starts no longer hold: the file was cut short.
  void forget_rows() noexcept { rows_.clear(); }

  // The row the last settling of the top was asked for, and the row it put on top: while the
  // top stays there, the row asked for is the one a new width aligns, so that a resize and back
  // brings back the same row.
  struct Settled {
    FileRow asked;
    FileRow shown;
  };
  std::optional<Settled> settled;
  // The display form the search matches, when it is not the line's bytes.
  SharedDisplayLine searched_as;
  // The lines shown, when not all of them are.
  std::optional<FileFilter> filter;
  // The watch of the file while it is followed.
  std::unique_ptr<FileWatch> watch;
  // Where the watch's entry is among the poll entries of the last wait, or -1.
  int watch_entry = -1;
  // The line numbers asked for were stopped by the reader: the gutter goes without them until
  // the view moves.
  bool numbering_stopped = false;

 private:
  FileLines lines_;
  DisplayLine display_;
  std::string shown_;  // the display form's scratch
  FileRow top_;
  RowStartCache rows_;
};

}  // namespace scrivel
