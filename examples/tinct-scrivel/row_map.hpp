// SPDX-License-Identifier: MIT
// The map of tinct's output rows (TINCT_ROW_MAP_FD): a file in memory that tinct writes a record
// to for each row it prints, and the records of the content rows read back and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "descriptor.hpp"

namespace tinct_scrivel {

// For a row: the number of the file line it shows, and the column where that line's text
// begins on it, after the gutter.
struct RowRecord {
  std::uint64_t line = 0;
  std::uint16_t column = 0;
};

// A memfd for one run of tinct to write the map to; its text once tinct has ended.
class RowMapFile {
 public:
  // A new empty file, or nothing when none can be made (the viewer then goes without a map).
  static std::optional<RowMapFile> make();
  RowMapFile(RowMapFile&& other) noexcept;
  RowMapFile& operator=(RowMapFile&&) = delete;
  ~RowMapFile();

  int fd() const noexcept { return fd_.get(); }
  // What tinct wrote, mapped into memory; valid while this file lives. Empty when tinct wrote
  // nothing or the file cannot be read.
  std::string_view text();

 private:
  explicit RowMapFile(Descriptor fd) noexcept : fd_(std::move(fd)) {}
  Descriptor fd_;
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
};

// The records of the content rows (all but the first three and the last), handed out in order:
// each row's column, and whether it goes on with the line of the row before, packed into four
// bytes a row from one pass over the map's text.
class ContentMap {
 public:
  // The map of an output of `rows` rows, when it is one: a record "LINE COLUMN" for every row,
  // and in the content the file's lines from 1 on, each row's line the one of the row before it
  // or the next. Nothing otherwise, and for an output with no content rows.
  static std::optional<ContentMap> of(std::string_view map, std::uint64_t rows);

  // The record of the next content row; only as many times as there are content rows.
  RowRecord next();

 private:
  ContentMap() = default;
  // A row's column, with kContinues set for a row of the line before.
  static constexpr std::uint32_t kContinues = 1u << 16;
  std::vector<std::uint32_t> rows_;
  std::size_t next_ = 0;
  std::uint64_t line_ = 0;
};

// The rows of an output by the line rule: a line feed at the very end starts no row.
std::uint64_t rows_of(std::string_view output);

}  // namespace tinct_scrivel
