// SPDX-License-Identifier: MIT
// Counting the rows that display lines take on a wrapping terminal, and writing them out.
#include "one_screen.hpp"

#include <fmt/format.h>
#include <unistd.h>
#include <utf8proc.h>

#include <string_view>
#include <vector>

#include "rows.hpp"
#include "scrivel/base/system_io.hpp"
#include "scrivel/base/terminal_size.hpp"
#include "scrivel/lines.hpp"

namespace scrivel_program {
namespace {

// Counts the rows that display lines take, to decide whether an input can be printed whole, and
// prints it. Slices from the source are turned into display lines, stored in the input and
// measured one by one, until the source ends or the total passes the limit. The stored lines
// remain in the input whatever the outcome, so a caller can print them or carry on from them.
constexpr std::uint16_t kTabStop = 8;

}  // namespace

// A character that does not fit in what is left of a row starts the next one, as a terminal's
// autowrap does.
std::uint64_t terminal_rows(std::string_view line, std::uint16_t columns) {
  // An empty line still takes one row.
  std::uint64_t rows = 1;
  std::uint32_t column = 0;
  for (std::size_t at = 0; at < line.size();) {
    const char byte = line[at];
    if (byte == '\x1b') {
      at = escape_end(line, at);
      continue;
    }
    // From column 3 a tab goes to 8; from column 75 of 80 the next stop would be 80, so it is held
    // at 79.
    if (byte == '\t') {
      // A tab stops at the last column rather than wrap.
      column = std::min<std::uint32_t>((column / kTabStop + 1) * kTabStop, columns - 1u);
      ++at;
      continue;
    }
    utf8proc_int32_t code_point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(line.data() + at),
                         static_cast<utf8proc_ssize_t>(line.size() - at), &code_point);
    // An invalid byte is stepped over singly and counted as one column, so the loop still
    // advances.
    at += length > 0 ? static_cast<std::size_t>(length) : 1;
    const int width = length > 0 ? utf8proc_charwidth(code_point) : 1;
    if (width <= 0) continue;
    // With 80 columns, a character of width 2 at column 79 would reach 81 and starts a new row,
    // while a line of exactly 80 stays on one.
    if (column + static_cast<std::uint32_t>(width) > columns) {
      ++rows;
      column = 0;
    }
    column += static_cast<std::uint32_t>(width);
  }
  return rows;
}

scrivel::TerminalSize output_terminal_size() {
  if (const auto size = scrivel::window_size(STDOUT_FILENO);
      size && size->ws_col != 0 && size->ws_row != 0) {
    return {size->ws_col, size->ws_row};
  }
  return {scrivel::count_from_environment("COLUMNS").value_or(80),
          scrivel::count_from_environment("LINES").value_or(24)};
}

bool fits(const scrivel::Lines& lines, std::uint16_t columns, std::uint64_t rows) {
  // terminal_rows subtracts one from the width, which would wrap round at zero.
  if (columns == 0) return false;
  std::uint64_t taken = 0;
  for (const std::string_view line : lines) {
    taken += terminal_rows(line, columns);
    if (taken > rows) return false;
  }
  return true;
}

scrivel::Result<bool> read_while_it_fits(Input& input, const ContentRules& rules, bool numbers,
                                         std::uint16_t columns, std::uint64_t rows) {
  // At least one column must be left for text beside the numbers, or the width below would be zero
  // or wrap round.
  if (columns <= (numbers ? kGutterColumns : 0)) return false;
  const auto width = static_cast<std::uint16_t>(columns - (numbers ? kGutterColumns : 0));
  std::uint64_t taken = 0;
  for (const std::string_view line : input.lines) taken += terminal_rows(line, width);
  std::string scratch;
  // A total equal to the limit still reads on, since only the end of the source shows that nothing
  // more follows.
  while (taken <= rows && input.source) {
    const InputSource::Slice slice = input.source->read();
    // Every line of the slice is stored even once the limit is passed, because the source will not
    // hand it out again.
    scrivel::for_each_line(slice.text, [&](std::string_view raw) {
      const std::string_view shown = display_line(raw, rules, scratch);
      input.lines.append(shown);
      taken += terminal_rows(shown, width);
    });
    if (slice.failure) return scrivel::fail(*slice.failure);
    // Done only after the lines are stored, as the slice's text is a view into the source's
    // buffer.
    if (slice.ended) input.source.reset();
  }
  return taken <= rows;
}

scrivel::Status print_lines(const scrivel::Lines& lines, int fd, bool numbers) {
  // A batch of lines and their line feeds goes in one writev.
  constexpr std::size_t kBatch = 512;
  std::vector<std::string_view> pieces;
  // One string for each line of a batch, never resized, because pieces holds views into them until
  // the batch is written.
  std::vector<std::string> gutters(numbers ? kBatch : 0);
  pieces.reserve(3 * kBatch);
  // 1000 lines go out as 0 to 511, then 512 to 999; a failed write stops there, with earlier
  // batches already out.
  for (std::size_t first = 0; first < lines.size(); first += kBatch) {
    pieces.clear();
    for (std::size_t i = first; i < lines.size() && i < first + kBatch; ++i) {
      if (numbers) {
        std::string& gutter = gutters[i - first];
        gutter = fmt::format("{:>7} ", i + 1);
        pieces.push_back(gutter);
      }
      pieces.push_back(lines[i]);
      pieces.push_back("\n");
    }
    if (auto written = scrivel::write_all(fd, pieces); !written) return written;
  }
  return {};
}

}  // namespace scrivel_program
