// SPDX-License-Identifier: MIT
// A per-user cache of highlighted files: a file's runs and the styles they print in, found by
// a key that is computed without the highlighting engine, so that a hit never loads it. The
// width, style and line ranges are laid out afresh each run. Every failure reads as a miss:
// output never depends on the cache.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cache_entry.hpp"
#include "cache_key.hpp"
#include "cache_settings.hpp"
#include "colours.hpp"
#include "runs.hpp"

namespace tinct {

class EntryWriter;

// Entries of up to this many bytes are read into memory whole: a run's memory grows with them no
// further than it does for a file of a few megabytes.
inline constexpr std::uint64_t kHeldEntryBytes = 8 << 20;

// An open cache directory that is the user's own and writable by nobody else.
class Cache {
 public:
  // Nothing when the settings name no directory, or it cannot be made or fails the checks.
  static std::optional<Cache> open(const CacheSettings& settings);

  Cache(Cache&& other) noexcept;
  Cache& operator=(Cache&&) = delete;
  ~Cache();

  // The file stored for `key`, holding `lines` lines; nothing on any miss or unsound entry.
  std::optional<CachedFile> load(const CacheKey& key, std::size_t lines) const;
  // The same handed over in pieces (cache_entry.hpp): Miss, with nothing handed over, on any miss
  // or unsound entry. An entry of up to `held` bytes is read into memory of this run's own
  // first, one that is larger in blocks twice (the second time Broken if another process
  // changed it in place meanwhile), so that it is never held whole.
  EntryLoad load(const CacheKey& key, std::size_t lines, const EntryPieces& pieces,
                 std::uint64_t held = kHeldEntryBytes) const;
  // Stores `runs` with `styles` for `key` (through an EntryWriter). Failures are dropped.
  void store(const CacheKey& key, const FileRuns& runs, const Styles& styles) const;
  // A writer for the entry of `key`, whose runs print in `styles`; nothing when no temporary
  // file can be made.
  std::optional<EntryWriter> start_entry(const CacheKey& key, const Styles& styles) const;

 private:
  friend class EntryWriter;
  Cache(int fd, std::uint64_t max_bytes) : fd_(fd), max_bytes_(max_bytes) {}
  void evict() const;

  int fd_ = -1;
  std::uint64_t max_bytes_ = 0;
};

// Writes one entry as its runs come, line by line in order, into a temporary file of the cache
// directory; commit() checks it whole, moves it into place in one rename and evicts the least
// recently used entries over the limit. An entry that is not committed, or whose writing failed
// or grew past the limit, is removed with its writer: a reader never sees part of one.
class EntryWriter {
 public:
  EntryWriter(EntryWriter&& other) noexcept;
  EntryWriter& operator=(EntryWriter&&) = delete;
  ~EntryWriter();

  // The runs of the file's next line, or of its next lines.
  void add_line(std::span<const Run> runs);
  void add(const FileRuns& runs);
  // Puts the entry in place when it holds `lines` lines; true when it is there.
  bool commit(std::uint64_t lines);

 private:
  friend class Cache;
  EntryWriter(const Cache& cache, const CacheKey& key, const Styles& styles, int fd,
              std::string temporary);
  // Writes what the encoder holds once it is much, or `all` of it.
  void write(bool all);
  void drop();

  const Cache* cache_;
  CacheKey key_;
  EntryEncoder encoder_;
  int fd_ = -1;
  std::string temporary_;
  bool failed_ = false;
};

}  // namespace tinct
