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

// Whether an OSC 8 sequence opens a link: its URI, after the parameters, is not empty.
bool opens_link(std::string_view sequence) {
  const std::size_t uri = sequence.find(';', 4);
  if (uri == std::string_view::npos) return false;
  const std::size_t end = sequence.ends_with('\a') ? sequence.size() - 1 : sequence.size() - 2;
  return uri + 1 < end;
}

// The colour and the open link that a line's escape sequences leave, taken in up to a point that
// only moves forward.
class PrefixWalk {
 public:
  explicit PrefixWalk(std::string_view line) : line_(line), next_(line.find('\x1b')) {}

  // What a row that starts at `at` (no escape sequence goes on past it) opens with.
  void prefix_at(std::size_t at, std::string& out) {
    // `next_` is the first escape at or after `done_`, or none: no part of the line is searched
    // twice.
    while (next_ != std::string_view::npos && next_ < at) {
      const std::size_t end = escape_end(line_, next_);
      const std::string_view sequence = line_.substr(next_, end - next_);
      if (sequence.starts_with("\x1b[") && sequence.ends_with('m')) {
        state_.apply(sequence);
      } else if (sequence.starts_with("\x1b]8;")) {
        link_ = opens_link(sequence) ? sequence : std::string_view{};
      }
      done_ = end;
      next_ = line_.find('\x1b', done_);
    }
    state_.append_to(out);
    out += link_;
  }

 private:
  std::string_view line_;
  std::size_t done_ = 0;
  std::size_t next_;
  scrivel::SgrState state_;
  std::string_view link_;
};

}  // namespace

std::string_view row_close(std::string_view carried) {
  static constexpr std::string_view kClose = "\x1b[m\x1b]8;;\x1b\\";
  const std::size_t link = carried.find("\x1b]8;");
  const std::string_view colour = carried.substr(0, link);
  // A prefix of SGR 0 alone is the line's colour back at the defaults.
  const bool coloured = !colour.empty() && colour != "\x1b[0m";
  if (link == std::string_view::npos) return coloured ? kClose.substr(0, 3) : std::string_view{};
  return coloured ? kClose : kClose.substr(3);
}

void RowMaker::append(scrivel::PagerHandle& handle, Joins& joins, std::string_view line,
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
  PrefixWalk walk(line);
  // The prefix of the row that starts at `at`: the gutter's blanks and what the line leaves in
  // force there. One too long for its record (a link of megabytes) is left out: the gutter alone.
  const auto prefix_at = [&](std::size_t at) {
    prefix_.assign(gutter, ' ');
    walk.prefix_at(at, prefix_);
    if (prefix_.size() > Join::kLongestPrefix) prefix_.resize(gutter);
  };
  row_.clear();
  if (gutter != 0) fmt::format_to(std::back_inserter(row_), "{:>7} ", number);
  row_.append(line.substr(0, first_end));
  if (first_end < line.size()) {
    prefix_at(first_end);
    row_ += row_close(std::string_view(prefix_).substr(gutter));
  }
  handle.append_line(row_, gutter);
  for (std::size_t from = first_end; from < line.size();) {
    const std::size_t end = scrivel::row_end(line, from, text_width);
    row_.assign(prefix_);
    const auto prefix = static_cast<std::uint32_t>(row_.size());
    row_.append(line.substr(from, end - from));
    if (end < line.size()) {
      prefix_at(end);
      row_ += row_close(std::string_view(prefix_).substr(gutter));
    }
    joins.push_back(Join(handle.buffer.size(), prefix));
    handle.append_continuation(row_, gutter);
    from = end;
  }
}

void take_lines_back(scrivel::PagerHandle& handle, const Joins& joins, const Layout& layout,
                     scrivel::Lines& lines) {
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
      const std::size_t prefix = std::min<std::size_t>(join->prefix(), part.size());
      // The row before ends with what closes the line's colour and link over the row's end.
      const std::string_view close =
          row_close(part.substr(std::min(gutter, prefix), prefix - std::min(gutter, prefix)));
      if (std::string_view(line).ends_with(close)) line.resize(line.size() - close.size());
      line.append(part.substr(prefix));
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

}  // namespace scrivel_program
