// SPDX-License-Identifier: MIT
// Walks a file's lines through the line ranges and the layout, with their highlighted runs. The
// layout stays on one thread: it is bound by memory, and one output buffer that stays in the
// cache beat per-thread buffers copied into it (27 ms against 37 to 56 ms for a 5 MB file).
#include "print.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "layout.hpp"
#include "scrivel/lines.hpp"

namespace tinct {
namespace {}  // namespace

std::vector<LineRange> merged_ranges(std::vector<LineRange> ranges) {
  if (ranges.empty()) return {LineRange{}};
  std::sort(ranges.begin(), ranges.end(),
            [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  std::vector<LineRange> merged = {ranges.front()};
  for (const auto& range : ranges) {
    LineRange& last = merged.back();
    if (last.last == UINT64_MAX || range.first <= last.last + 1) {
      last.last = std::max(last.last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

namespace {

// The largest line number that will be printed.
std::uint64_t last_printed(const std::vector<LineRange>& ranges, std::uint64_t lines) {
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    if (it->first <= lines) return std::min(it->last, lines);
  }
  return 0;
}

std::string_view mark_for(const Text& text) {
  if (text.binary) return "<BINARY>";
  if (text.utf8.empty()) return "<EMPTY>";
  return {};
}

}  // namespace

std::uint64_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  // memchr runs many bytes a step; a byte-by-byte count is a tenth of a warm run on big files.
  std::uint64_t feeds = 0;
  for (const char* at = text.data();
       const void* found =
           std::memchr(at, '\n', static_cast<std::size_t>(text.data() + text.size() - at));) {
    ++feeds;
    at = static_cast<const char*>(found) + 1;
  }
  return feeds + (text.back() == '\n' ? 0 : 1);
}

std::uint64_t lines_to_highlight(const Options& options, std::string_view text) {
  // From the top even when the first range starts lower: a line's state needs every line above.
  return last_printed(merged_ranges(options.ranges), count_lines(text));
}

scrivel::Status print_file(const PrintJob& job, Output& output) {
  const auto& text = job.text->utf8;
  const auto ranges = merged_ranges(job.options->ranges);
  const Layout layout =
      make_layout(*job.options, job.width, last_printed(ranges, count_lines(text)), *job.styles);
  write_header(layout, job.name, mark_for(*job.text), output.buffer);

  std::uint64_t number = 0, printed = 0;
  std::size_t range = 0;
  scrivel::Status status;
  scrivel::for_each_line(text, [&](std::string_view line) {
    ++number;
    while (range < ranges.size() && ranges[range].last < number) ++range;
    if (range == ranges.size() || !status || number < ranges[range].first) return;
    std::span<const Run> runs;
    if (job.runs != nullptr && number <= job.runs->lines()) runs = job.runs->line(number - 1);
    if (layout.style.snip && printed != 0 && number > printed + 1) {
      write_snip(layout, output.buffer);
    }
    write_line(layout, number, line, runs, output.buffer);
    printed = number;
    status = flush_if_full(output);
  });
  if (!status) return status;
  write_footer(layout, output.buffer);
  return {};
}

void print_frame(const PrintJob& job, std::string_view mark, Output& output) {
  const Layout layout = make_layout(*job.options, job.width, 0, *job.styles);
  write_header(layout, job.name, mark, output.buffer);
  write_footer(layout, output.buffer);
}

}  // namespace tinct
