// SPDX-License-Identifier: MIT
// Test support: a regular file in memory (memfd) holding given bytes, and the plain split of
// bytes into lines that the file's lines are held against.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/base/descriptor.hpp"
#include "scrivel/base/system_io.hpp"
#include "scrivel/line_split.hpp"

namespace scrivel::testing {

inline Descriptor memory_file(std::string_view bytes) {
  Descriptor file(::memfd_create("scrivel-test", MFD_CLOEXEC));
  if (!file || !write_all(file.get(), bytes)) return {};
  return file;
}

// Another descriptor of the same file, to write to it while it is read.
inline Descriptor same_file(const Descriptor& file) {
  return Descriptor(::dup(file.get()));
}

// The lines of `bytes` by the line rule, with the offset each starts at.
struct SplitLine {
  std::uint64_t start = 0;
  std::string_view text;
};
inline std::vector<SplitLine> plain_split(std::string_view bytes) {
  std::vector<SplitLine> lines;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const auto start = static_cast<std::uint64_t>(rest.data() - bytes.data());
    lines.push_back({start, take_line(rest)});
  }
  return lines;
}

}  // namespace scrivel::testing
