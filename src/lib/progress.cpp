// SPDX-License-Identifier: MIT
// The progress row's own words.
#include "progress.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace scrivel {

std::string default_progress_text(const Progress& progress) {
  const std::string lines =
      fmt::format("Reading: {} line{}", progress.lines, progress.lines == 1 ? "" : "s");
  if (!progress.expected_bytes || *progress.expected_bytes == 0) return lines;
  // A file that grew past the size it had shows as read whole, not past it.
  const std::uint64_t read = std::min(progress.bytes, *progress.expected_bytes);
  const auto percent = static_cast<unsigned>(static_cast<long double>(read) * 100 /
                                             static_cast<long double>(*progress.expected_bytes));
  return fmt::format("{} ({}%)", lines, percent);
}

}  // namespace scrivel
