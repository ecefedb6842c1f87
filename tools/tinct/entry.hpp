// SPDX-License-Identifier: MIT
// One cache entry as bytes: a file's runs in a compact encoding, guarded by its key and a
// checksum, so a reader can tell a whole, sound entry from anything else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runs.hpp"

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

// The runs stored in `entry`, renumbered into this run's `formats`. Nothing unless the entry is
// whole and sound, of this version, made for `key`, holds `lines` lines, and names only formats
// that `formats` has.
std::optional<FileRuns> decode_entry(std::string_view entry, const CacheKey& key,
                                     std::span<const FormatName> formats, std::size_t lines);

}  // namespace tinct
