// SPDX-License-Identifier: MIT
// The highlight of a whole file: every line's format runs, in one flat list.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tinct {

// Lines are highlighted up to this many bytes, the rest of a line is plain text. In some
// definitions (XML, Markdown, Python) the library's time grows with the square of the line's
// length: a minified file of one line of megabytes would take far longer than a reader waits.
// Editors stop at a similar length.
inline constexpr std::size_t kHighlightLimit = 20000;

// One run of a line in one format; offsets and lengths count UTF-16 units, as the library does.
struct Run {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t format = 0;  // Format::id(), or a row of a cache entry's styles; 0 is plain text
  friend bool operator==(const Run&, const Run&) = default;
};

// Line i's runs are runs[starts[i]] up to runs[starts[i + 1]] (or the end for the last line).
// One flat list keeps a big file's highlight in two allocations, for the parallel highlighter
// to fill and for the cache to write and read back as it is.
struct FileRuns {
  std::vector<Run> runs;
  std::vector<std::uint32_t> starts;

  std::size_t lines() const { return starts.size(); }
  std::span<const Run> line(std::size_t i) const {
    return std::span<const Run>(runs).subspan(starts[i], run_index(i + 1) - starts[i]);
  }
  // Where line i's runs start, or the end of the runs for i == lines().
  std::size_t run_index(std::size_t i) const { return i < starts.size() ? starts[i] : runs.size(); }
  void add_line(std::span<const Run> line_runs) {
    starts.push_back(static_cast<std::uint32_t>(runs.size()));
    runs.insert(runs.end(), line_runs.begin(), line_runs.end());
  }
  // Appends lines `first` up to `end` of `other`.
  void add_lines(const FileRuns& other, std::size_t first, std::size_t end) {
    if (first >= end) return;
    const std::uint32_t from = other.starts[first];
    const std::size_t to = other.run_index(end);
    const auto shift = static_cast<std::uint32_t>(runs.size()) - from;
    for (std::size_t i = first; i < end; ++i) starts.push_back(other.starts[i] + shift);
    runs.insert(runs.end(), other.runs.begin() + from, other.runs.begin() + to);
  }
  void reserve(std::size_t line_count, std::size_t run_count) {
    starts.reserve(line_count);
    runs.reserve(run_count);
  }
};

struct TextPiece;  // source_text.hpp

// Receives the final runs of lines `first` up to first + runs.lines() (counted from 0), in
// order and each line once, with the text of those lines; false when no more are wanted. The
// sink may take the lists (moving them out), and keep the text; what it leaves of the lists is
// cleared after the call.
using RunsSink =
    std::move_only_function<bool(std::size_t first, FileRuns& runs, const TextPiece& text)>;

}  // namespace tinct
