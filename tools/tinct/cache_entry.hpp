// SPDX-License-Identifier: MIT
// One cache entry as bytes: a file's runs and the styles they are printed in, in a compact
// encoding guarded by its key and a checksum, so a reader can tell a whole, sound entry from
// anything else. An entry is encoded line by line, so a writer can stream it to a file.
#pragma once

#include <xxhash.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colours.hpp"
#include "runs.hpp"

namespace tinct {

// Raised whenever the encoding changes; an entry of another version is never read.
inline constexpr std::uint32_t kEntryVersion = 2;
inline constexpr std::string_view kEntryMagic = "tinctrun";

// The bytes before the payload: magic, version, key, payload size, checksum, size of the lines.
inline constexpr std::size_t kEntryHeaderSize = 8 + 4 + 16 + 8 + 8 + 8;

// The 128-bit hash that names an entry: of the text and of everything its output depends on.
struct CacheKey {
  std::array<unsigned char, 16> bytes{};
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// What a hit prints a file with: its runs, whose formats are indices into `styles.formats`.
struct CachedFile {
  Styles styles;
  FileRuns runs;
};

// Encodes one entry: the lines in order, then the end, then the header for all of it. Every
// format id a run names is given a row, in order of first use, that holds the SGR sequence
// `styles` has for it (plain text for one it lacks).
class EntryEncoder {
 public:
  EntryEncoder(const CacheKey& key, const Styles& styles);
  EntryEncoder(const EntryEncoder&) = delete;
  EntryEncoder& operator=(const EntryEncoder&) = delete;
  EntryEncoder(EntryEncoder&& other) noexcept;
  EntryEncoder& operator=(EntryEncoder&&) = delete;
  ~EntryEncoder();

  // Encodes the next line's runs after the payload bytes made so far.
  void line(std::span<const Run> runs);
  // Encodes the payload's end: counts, styles and the format rows.
  void end();
  // How many payload bytes are waiting, and all of them, handed over (and checksummed) once.
  std::size_t waiting() const { return waiting_.size(); }
  std::string take();
  // The header, once end() has been taken.
  std::string header() const;
  // Payload bytes so far, and lines.
  std::uint64_t size() const { return lines_size_ + end_size_; }
  std::uint64_t lines() const { return lines_; }

 private:
  CacheKey key_;
  const Styles* styles_;
  std::vector<std::uint32_t> row_of_;  // by format id; UINT32_MAX: no row yet
  std::vector<std::uint16_t> ids_;     // by row
  std::string waiting_;
  std::uint64_t lines_ = 0, runs_ = 0, lines_size_ = 0, end_size_ = 0;
  XXH3_state_t* checksum_ = nullptr;
};

// The whole entry for `runs`, whose format ids index `styles.formats`.
std::string encode_entry(const CacheKey& key, const FileRuns& runs, const Styles& styles);

// How a sound entry is handed over: `begin` takes its styles, then `sink` its runs, lines
// `first` up to first + runs.lines() in order (false when it wants no more; it may take the
// lists, as a RunsSink may).
struct EntryPieces {
  std::function<void(const Styles& styles)> begin;
  std::function<bool(std::size_t first, FileRuns& runs)> sink;
};

// Pieces that gather a whole file into `file`, for callers that want it at once.
EntryPieces gather_into(CachedFile& file);

// Reads `size` bytes of an entry at `offset` into `out`; false when they cannot all be read.
using EntryReader = std::function<bool(std::uint64_t offset, char* out, std::size_t size)>;

// How reading an entry went: not there or not sound (nothing was handed over); handed over;
// or found sound and then not read the same a second time (another process changed it in
// place meanwhile), after `begin` and perhaps some pieces.
enum class EntryLoad : std::uint8_t { Miss, Hit, Broken };

// Hands the file stored in the entry of `size` bytes that `read` reads over in pieces, once the
// whole entry has been checked as below in a first pass over it; a second pass reads it again a
// block at a time, each block checked against what the first pass read, so that the entry is
// never held whole. Miss, with nothing handed over, when it fails the checks.
EntryLoad decode_entry(const EntryReader& read, std::uint64_t size, const CacheKey& key,
                       std::size_t lines, const EntryPieces& pieces);

// The same for an entry in memory: true on a hit.
bool decode_entry(std::string_view entry, const CacheKey& key, std::size_t lines,
                  const EntryPieces& pieces);

// The file stored in `entry`. Nothing unless the entry is whole and sound, of this version,
// made for `key`, holds `lines` lines, and its styles are SGR sequences and nothing else.
std::optional<CachedFile> decode_entry(std::string_view entry, const CacheKey& key,
                                       std::size_t lines);

}  // namespace tinct
