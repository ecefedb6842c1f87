// SPDX-License-Identifier: MIT
// The row map's file (a memfd, mapped once tinct is done with it) and its records, parsed
// strictly: anything but the records tinct documents makes the whole map count as none.
#include "row_map.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace tinct_scrivel {
namespace {

// One record, "LINE COLUMN\n", from the front of `text`, which loses it; nothing when it is
// not one.
std::optional<RowRecord> take_record(std::string_view& text) {
  const auto number = [&](std::uint64_t& value, char after) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop == text.data() || stop == end || *stop != after) return false;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
    return true;
  };
  std::uint64_t line = 0, column = 0;
  if (!number(line, ' ') || !number(column, '\n')) return std::nullopt;
  if (column > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return RowRecord{line, static_cast<std::uint16_t>(column)};
}

}  // namespace

std::optional<RowMapFile> RowMapFile::make() {
  Descriptor fd(::memfd_create("tinct-scrivel row map", MFD_CLOEXEC));
  if (!fd) return std::nullopt;
  // Above the three standard descriptors, which the child's own take the place of.
  if (fd.get() <= STDERR_FILENO) fd = Descriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  if (!fd) return std::nullopt;
  return RowMapFile(std::move(fd));
}

RowMapFile::RowMapFile(RowMapFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

RowMapFile::~RowMapFile() {
  if (mapped_ != nullptr) ::munmap(mapped_, size_);
}

std::string_view RowMapFile::text() {
  if (mapped_ == nullptr) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || st.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
    if (mapped == MAP_FAILED) return {};
    mapped_ = mapped;
    size_ = size;
  }
  return {static_cast<const char*>(mapped_), size_};
}

std::optional<ContentMap> ContentMap::of(std::string_view map, std::uint64_t rows) {
  if (rows <= 4) return std::nullopt;
  std::string_view text = map;
  std::string_view content;
  std::uint64_t line = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (row == 3) content = text;
    const auto record = take_record(text);
    if (!record) return std::nullopt;
    if (row < 3 || row == rows - 1) continue;
    const bool first = row == 3;
    if (first ? record->line != 1 : record->line != line && record->line != line + 1) {
      return std::nullopt;
    }
    line = record->line;
  }
  if (!text.empty()) return std::nullopt;
  return ContentMap(content);
}

RowRecord ContentMap::next() {
  return take_record(rest_).value_or(RowRecord{});
}

std::uint64_t rows_of(std::string_view output) {
  if (output.empty()) return 0;
  const auto feeds = static_cast<std::uint64_t>(std::ranges::count(output, '\n'));
  return output.back() == '\n' ? feeds : feeds + 1;
}

}  // namespace tinct_scrivel
