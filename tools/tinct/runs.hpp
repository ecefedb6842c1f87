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
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : runs.size();
    return std::span<const Run>(runs).subspan(starts[i], end - starts[i]);
  }
  void add_line(std::span<const Run> line_runs) {
    starts.push_back(static_cast<std::uint32_t>(runs.size()));
    runs.insert(runs.end(), line_runs.begin(), line_runs.end());
  }
};

}  // namespace tinct
