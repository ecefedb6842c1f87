// SPDX-License-Identifier: MIT
// Drawing a file's rows: each line read once for the rows it shows, its marks matched once,
// a wrapped row given the colours and the link the line left open before it.
#include "file_screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "line_cut.hpp"
#include "row_prefix.hpp"

namespace scrivel {
namespace {

// SGR 0: every video attribute back to the terminal's default.
constexpr std::string_view kReset = "\x1b[0m";
// Line numbers take this many digits at least, as less's do.
constexpr std::uint16_t kNumberDigits = 7;

std::uint16_t digits(std::uint64_t n) {
  std::uint16_t count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// One row as the walk gives it: its line (where it starts, its number when known, its text)
// and the bytes [begin, end) of that text the row shows.
struct RowPart {
  std::uint64_t line_start = 0;
  std::optional<std::uint64_t> number;
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Calls `visit` for each of up to `rows` rows from `from`, in order.
template <class Visit>
Status walk_rows(FileView& view, FileRow from, std::uint64_t rows, FileLayout layout,
                 Visit&& visit) {
  if (view.empty()) return {};
  FileRow row = from;
  for (std::uint64_t done = 0; done < rows;) {
    const auto text = view.read(row.line.start);
    if (!text) return fail(text.error());
    const auto starts = view.row_starts(row.line.start, text->text, layout);
    for (std::size_t at = row_holding(starts, static_cast<std::size_t>(row.offset));
         at < starts.size() && done < rows; ++at, ++done) {
      const std::size_t end = at + 1 < starts.size() ? starts[at + 1] : text->text.size();
      visit(RowPart{row.line.start, row.line.number, text->text, starts[at], end});
    }
    if (done == rows) break;
    const auto next = view.next_shown(row.line);
    if (!next) return fail(next.error());
    if (!*next) break;
    row = FileRow{**next, 0};
  }
  return {};
}

// The gutter of a row: its line's number on the line's first row, blank on the others and
// where the number is not known.
void append_gutter(std::string& out, const RowPart& part, std::uint16_t width) {
  if (width == 0) return;
  if (part.begin == 0 && part.number) {
    fmt::format_to(std::back_inserter(out), "{:>{}} ", *part.number + 1, width - 1);
  } else {
    out.append(width, ' ');
  }
}

// The marks of a line clipped to the row's bytes, as offsets into the row.
void row_marks(const std::vector<Mark>& line_marks, const RowPart& part, std::vector<Mark>& out) {
  out.clear();
  for (const Mark& mark : line_marks) {
    const std::size_t begin = std::max(mark.begin, part.begin);
    const std::size_t end = std::min(mark.end, part.end);
    if (begin < end) out.push_back({begin - part.begin, end - part.begin});
  }
}

// The row's text as the screen shows it, after its gutter: a wrapped row with what it needs
// before it, a row of a line that is not wrapped cut from `column`. As in less, what a line's
// escape sequences set ends with its row: SGR 0 after a row that held any.
void append_row(std::string& out, const RowPart& part, FileLayout layout, std::uint64_t column,
                std::span<const Mark> marks) {
  const std::size_t before = out.size();
  if (!layout.wrap) {
    append_cut_line(out, part.text, {column, layout.width}, marks);
  } else {
    if (part.begin > 0) out += row_prefix(part.text, part.begin);
    append_cut_line(out, part.text.substr(part.begin, part.end - part.begin), {0, layout.width},
                    marks);
  }
  if (out.find('\x1b', before) != std::string::npos) out += kReset;
}

// With numbers wanted, the top's number when it is cheap to know, so that the lines below it
// have theirs.
FileRow numbered_top(detail::PagerState& state) {
  FileView& view = *state.file;
  FileRow top = view.top();
  if (state.options.line_numbers && !top.line.number) top.line.number = view.known_number(top.line);
  return top;
}

}  // namespace

std::uint16_t gutter_width(const detail::PagerState& state) {
  if (!state.options.line_numbers || !state.file) return 0;
  const FileView& view = *state.file;
  std::uint64_t widest = view.lines().line_count().value_or(0);
  if (view.top().line.number) widest = std::max(widest, *view.top().line.number + 1);
  return static_cast<std::uint16_t>(std::max(kNumberDigits, digits(widest)) + 1);
}

FileLayout file_layout(const detail::PagerState& state, std::uint16_t columns) {
  const std::uint16_t gutter = gutter_width(state);
  return {static_cast<std::uint16_t>(columns > gutter ? columns - gutter : 0), state.options.wrap};
}

void append_file_rows(std::string& out, detail::PagerState& state, std::uint16_t first_row,
                      std::uint16_t page, std::uint16_t columns, std::uint64_t column) {
  const std::uint16_t gutter = std::min(gutter_width(state), columns);
  const FileLayout layout = file_layout(state, columns);
  const Pattern* pattern =
      state.search.marking && state.search.pattern ? &*state.search.pattern : nullptr;
  std::vector<Mark> line_marks;
  std::vector<Mark> marks;
  std::optional<std::uint64_t> marked_line;
  std::uint16_t row = first_row;
  const Status walked =
      walk_rows(*state.file, numbered_top(state), page, layout, [&](const RowPart& part) {
        fmt::format_to(std::back_inserter(out), "\x1b[{};1H", row + 1);
        ++row;
        // A line the filter shows has its own number, the file's.
        if (gutter > 0 && !part.number && part.begin == 0 && state.file->filter) {
          RowPart numbered = part;
          numbered.number = state.file->known_number({part.line_start, std::nullopt});
          append_gutter(out, numbered, gutter);
        } else {
          append_gutter(out, part, gutter);
        }
        if (pattern == nullptr) {
          append_row(out, part, layout, column, {});
          return;
        }
        if (marked_line != part.line_start) {
          pattern->marks_in(part.text, line_marks);
          marked_line = part.line_start;
        }
        row_marks(line_marks, part, marks);
        append_row(out, part, layout, column, marks);
      });
  if (!walked) state.bottom.message = "Reading failed: " + walked.error().message;
}

Status append_file_print(std::string& out, detail::PagerState& state, std::uint16_t columns) {
  const std::uint16_t gutter = std::min(gutter_width(state), columns);
  const FileLayout layout = file_layout(state, columns);
  FileView& view = *state.file;
  if (view.empty()) return {};
  FileRow first{*view.first_shown(), 0};
  return walk_rows(view, first, UINT64_MAX, layout, [&](const RowPart& part) {
    append_gutter(out, part, gutter);
    append_row(out, part, layout, 0, {});
    out += '\n';
  });
}

Result<std::uint64_t> longest_file_line(detail::PagerState& state, std::uint16_t page,
                                        std::uint16_t columns) {
  std::uint64_t longest = 0;
  const Status walked = walk_rows(
      *state.file, state.file->top(), page, file_layout(state, columns),
      [&](const RowPart& part) { longest = std::max(longest, display_width(part.text)); });
  if (!walked) return fail(walked.error());
  return longest;
}

}  // namespace scrivel
