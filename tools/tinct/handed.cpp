// SPDX-License-Identifier: MIT
// TINCT_ROW_MAP_FD and TINCT_INPUT_FD read strictly, and checked with fcntl before anything of
// the run opens a file of its own.
#include "handed.hpp"

#include <fcntl.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace tinct {

std::optional<int> descriptor_in(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view digits = text;
  // The digit test also turns away "-1", which from_chars would accept for an int.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int fd = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  // Digits alone can still overflow: "99999999999" ends here with result_out_of_range, while "007"
  // gives 7.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return fd;
}

// Call this before the run opens files: a number that named nothing at the start could later match
// one of the run's own descriptors and pass the check.
Handed handed_from_environment(const std::vector<std::string>& files) {
  Handed handed;
  if (const auto fd = descriptor_in("TINCT_ROW_MAP_FD")) {
    const int flags = ::fcntl(*fd, F_GETFL);
    const int access = flags & O_ACCMODE;
    // fcntl gives -1 for a closed descriptor, so the sign is tested before the access bits count.
    if (flags >= 0 && (access == O_WRONLY || access == O_RDWR))
      handed.map = {.on = true, .fd = *fd};
  }
  if (files.size() == 1) {
    handed.input = descriptor_in("TINCT_INPUT_FD");
    if (handed.input) hold_descriptor(*handed.input);
  }
  return handed;
}

std::vector<Source> sources_of(const std::vector<std::string>& files, const Handed& handed) {
  if (files.empty()) return {Source{.path = "-"}};
  std::vector<Source> sources;
  for (const auto& path : files) sources.push_back({.path = path});
  // With several operands the descriptor could not be matched to one, so each is left to its path.
  if (sources.size() == 1) sources.front().descriptor = handed.input;
  return sources;
}

Output standard_output(const Handed& handed) {
  return Output{.map = handed.map};
}

}  // namespace tinct
