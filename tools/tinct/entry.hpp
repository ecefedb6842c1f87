// SPDX-License-Identifier: MIT
// One cache entry as bytes: a file's runs in a compact encoding, guarded by its key and a
// checksum, so a reader can tell a whole, sound entry from anything else.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runs.hpp"

struct XXH3_state_s;

namespace tinct {

// Raised whenever the encoding changes; an entry of another version is never read.
inline constexpr std::uint32_t kEntryVersion = 1;

// The 128-bit hash that names an entry: of the text and of everything its highlight depends on.
struct CacheKey {
  std::array<unsigned char, 16> bytes{};
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// A format as the syntax data names it. Format ids are handed out as definitions load, so they
// differ from run to run; these names do not. Id 0, plain text, has empty names.
struct FormatName {
  std::string definition;
  std::string format;
  friend bool operator==(const FormatName&, const FormatName&) = default;
};

// The entry for `runs`, whose format ids are indices into `formats` (this run's numbering).
// An id that `formats` does not name is stored as plain text, which is how layout shows it.
std::string encode_entry(const CacheKey& key, const FileRuns& runs,
                         std::span<const FormatName> formats);

// An entry's lines encoded as a file's runs come, in order. The payload's head (the table of
// formats in order of first use, and the counts) is known only once every run is, so it is
// made last and goes in front of the lines.
class EntryEncoder {
 public:
  explicit EntryEncoder(std::span<const FormatName> formats);

  // Appends the encoding of every line of `runs` to `out`.
  void add(const FileRuns& runs, std::string& out);
  // The payload's head for the lines added so far.
  std::string payload_head() const;
  std::uint64_t lines() const { return lines_; }

 private:
  std::span<const FormatName> formats_;
  std::vector<std::uint32_t> row_of_;  // format id -> row of the table, UINT32_MAX while unused
  std::vector<std::uint16_t> ids_;     // row -> format id
  std::uint64_t lines_ = 0;
  std::uint64_t runs_ = 0;
  std::vector<char> line_bytes_;
};

// The fixed header in front of the payload: kEntryHeaderSize bytes.
inline constexpr std::size_t kEntryHeaderSize = 8 + 4 + 16 + 8 + 8;
std::string entry_header(const CacheKey& key, std::uint64_t payload_size,
                         std::uint64_t payload_checksum);

// The payload's checksum, over its bytes in order, given in as many pieces as they come.
class PayloadChecksum {
 public:
  PayloadChecksum();
  PayloadChecksum(const PayloadChecksum&) = delete;
  PayloadChecksum& operator=(const PayloadChecksum&) = delete;
  ~PayloadChecksum();
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  XXH3_state_s* state_;
};

// How a sound entry's runs are handed over: `sink` takes lines `first` up to first +
// runs.lines() in order, false when it wants no more; `release`, when set, is told of each
// stretch of the entry's bytes, from its start, that has been read and is not needed again
// until the next pass.
struct EntryPieces {
  std::function<bool(std::size_t first, const FileRuns& runs)> sink;
  std::function<void(std::size_t from, std::size_t to)> release{};
};

// Hands the runs stored in `entry` over in pieces, renumbered into this run's `formats`,
// once the whole entry has been checked as decode_entry below checks it; false, with nothing
// handed over, when it fails the checks. Two passes over the entry, so that no more than a
// piece of its runs is held.
bool decode_entry(std::string_view entry, const CacheKey& key, std::span<const FormatName> formats,
                  std::size_t lines, const EntryPieces& pieces);

// The runs stored in `entry`, renumbered into this run's `formats`. Nothing unless the entry is
// whole and sound, of this version, made for `key`, holds `lines` lines, and names only formats
// that `formats` has.
std::optional<FileRuns> decode_entry(std::string_view entry, const CacheKey& key,
                                     std::span<const FormatName> formats, std::size_t lines);

}  // namespace tinct
