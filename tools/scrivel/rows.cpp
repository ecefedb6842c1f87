// SPDX-License-Identifier: MIT
// Wrapping a display line through the library's row ends and SGR state, and undoing it.
#include "rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "line_wrap.hpp"
#include "row_prefix.hpp"

namespace scrivel_program {
namespace {

// Where the escape sequence at `at` (ESC) ends. The content rules leave only SGR (CSI ... m) and
// OSC 8 (ended by BEL or ST) in a display line.
std::size_t escape_end(std::string_view line, std::size_t at) {
  std::size_t end = at + 1;
  if (end >= line.size()) return end;
  if (line[end] == '[') {
    for (++end; end < line.size(); ++end) {
      if (line[end] >= 0x40 && line[end] <= 0x7e) return end + 1;
    }
    return end;
  }
  if (line[end] == ']') {
    for (++end; end < line.size(); ++end) {
      if (line[end] == '\a') return end + 1;
      if (line[end] == '\x1b' && end + 1 < line.size() && line[end + 1] == '\\') return end + 2;
    }
    return end;
  }
  return end + 1;
}

}  // namespace

void RowMaker::append(scrivel::PagerHandle& handle, std::vector<Join>& joins, std::string_view line,
                      std::uint64_t number, const Layout& layout) {
  const std::uint16_t gutter = layout.gutter();
  const auto text_width = static_cast<std::uint16_t>(
      std::max<int>(1, static_cast<int>(layout.width) - static_cast<int>(gutter)));
  // Most lines fit: their one row is the line itself, after its number.
  const std::size_t first_end = layout.wrap ? scrivel::row_end(line, 0, text_width) : line.size();
  if (gutter == 0 && first_end == line.size()) {
    handle.append_line(line);
    return;
  }
  row_.clear();
  if (gutter != 0) fmt::format_to(std::back_inserter(row_), "{:>7} ", number);
  row_.append(line.substr(0, first_end));
  handle.append_line(row_, gutter);
  for (std::size_t from = first_end; from < line.size();) {
    const std::size_t end = scrivel::row_end(line, from, text_width);
    row_.assign(gutter, ' ');
    const std::string colour = scrivel::row_prefix(line, from);
    if (gutter + colour.size() <= Join::kLongestPrefix) row_ += colour;
    const auto prefix = static_cast<std::uint32_t>(row_.size());
    row_.append(line.substr(from, end - from));
    joins.emplace_back(handle.buffer.size(), prefix);
    handle.append_continuation(row_, gutter);
    from = end;
  }
}

void take_lines_back(scrivel::PagerHandle& handle, std::span<const Join> joins,
                     const Layout& layout, scrivel::Lines& lines) {
  scrivel::Lines rows;
  std::swap(rows, handle.buffer);
  handle.clear_buffer();
  const std::size_t gutter = layout.gutter();
  std::string line;
  auto join = joins.begin();
  const std::uint64_t count = rows.size();
  for (std::uint64_t row = 0; row < count;) {
    const std::string_view first = rows[row];
    const std::string_view first_text = first.substr(std::min(gutter, first.size()));
    ++row;
    if (join == joins.end() || join->row() != row) {
      lines.append(first_text);
      continue;
    }
    line.assign(first_text);
    for (; join != joins.end() && join->row() == row; ++join, ++row) {
      const std::string_view part = rows[row];
      line.append(part.substr(std::min<std::size_t>(join->prefix(), part.size())));
    }
    lines.append(line);
  }
}

std::string_view visible_text(std::string_view line, std::string& scratch) {
  if (line.find('\x1b') == std::string_view::npos) return line;
  scratch.clear();
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t escape = line.find('\x1b', at);
    scratch.append(line.substr(at, escape - at));
    if (escape == std::string_view::npos) break;
    at = escape_end(line, escape);
  }
  return scratch;
}

}  // namespace scrivel_program
