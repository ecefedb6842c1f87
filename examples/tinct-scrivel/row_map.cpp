// SPDX-License-Identifier: MIT
// The row map's file (a memfd, mapped once tinct is done with it) and its records, parsed
// strictly: anything but the records tinct documents makes the whole map count as none.
#include "row_map.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <limits>

namespace tinct_scrivel {
namespace {

// The decimal number at the front of `text`, which loses it and the byte `after` that must
// follow; nothing when there is none, or it takes more than 19 digits.
std::optional<std::uint64_t> take_number(std::string_view& text, char after) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
  }
  if (digits == 0 || digits > 19 || digits == text.size() || text[digits] != after) {
    return std::nullopt;
  }
  text.remove_prefix(digits + 1);
  return value;
}

// One record, "LINE COLUMN\n", from the front of `text`, which loses it; nothing when it is
// not one.
std::optional<RowRecord> take_record(std::string_view& text) {
  const auto line = take_number(text, ' ');
  if (!line) return std::nullopt;
  const auto column = take_number(text, '\n');
  if (!column || *column > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return RowRecord{*line, static_cast<std::uint16_t>(*column)};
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
  ContentMap content;
  content.rows_.reserve(rows - 4);
  std::string_view text = map;
  std::uint64_t line = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const auto record = take_record(text);
    if (!record) return std::nullopt;
    if (row < 3 || row == rows - 1) continue;
    const bool continues = row > 3 && record->line == line;
    if (row == 3 ? record->line != 1 : !continues && record->line != line + 1) return std::nullopt;
    content.rows_.push_back(record->column | (continues ? kContinues : 0));
    line = record->line;
  }
  if (!text.empty()) return std::nullopt;
  return content;
}

RowRecord ContentMap::next() {
  if (next_ >= rows_.size()) return {};
  const std::uint32_t row = rows_[next_++];
  if ((row & kContinues) == 0) ++line_;
  return {line_, static_cast<std::uint16_t>(row & 0xffff)};
}

std::uint64_t rows_of(std::string_view output) {
  if (output.empty()) return 0;
  std::uint64_t feeds = 0;
  for (const char *at = output.data(), *end = at + output.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
       ++at) {
    ++feeds;
  }
  return output.back() == '\n' ? feeds : feeds + 1;
}

}  // namespace tinct_scrivel
