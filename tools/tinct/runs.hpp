// SPDX-License-Identifier: MIT
// The highlight of a whole file: every line's format runs, in one flat list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "highlight.hpp"

namespace tinct {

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

}  // namespace tinct
