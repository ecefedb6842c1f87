// SPDX-License-Identifier: MIT
// A per-user cache of highlighted files. The highlight of a file depends only on its text and
// the syntax data, never on width, style or theme, so a later run on the same text loads the
// runs instead of highlighting again. Every failure reads as a miss: output never depends on it.
#pragma once

#include <KSyntaxHighlighting/Definition>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entry.hpp"
#include "runs.hpp"

namespace tinct {

// Where the cache starts to pay: on C, a hit takes 22 ms whatever the size (start-up and the
// definition the colours need), highlighting 25 ms at 64 KiB, 36 ms at 128 KiB, 52 ms at
// 256 KiB, and storing the entry costs no time that shows.
inline constexpr std::size_t kCacheMinBytes = 128 << 10;
inline constexpr std::uint64_t kCacheDefaultMax = 256ull << 20;

// Where the cache lives and how large it may grow. From the environment: TINCT_CACHE=off turns
// it off; TINCT_CACHE_DIR, else $XDG_CACHE_HOME/tinct, else $HOME/.cache/tinct; TINCT_CACHE_MAX.
struct CacheSettings {
  std::string directory;  // empty: no cache
  std::string parent;     // created first when missing; empty for TINCT_CACHE_DIR
  std::uint64_t max_bytes = kCacheDefaultMax;
};
CacheSettings cache_settings_from_environment();

// A size such as "1048576", "64K", "256M" or "2G" (binary multiples).
std::optional<std::uint64_t> parse_cache_size(std::string_view text);

// The key of `text` highlighted with `definition`: a hash of the text, the names and versions
// of the definition and of those it includes, the library's version, the highlighted-prefix
// limit and the entry version.
CacheKey cache_key(std::string_view text, const KSyntaxHighlighting::Definition& definition);

// The formats `definition` can apply, by this run's Format::id().
std::vector<FormatName> format_names(const KSyntaxHighlighting::Definition& definition);

class Cache;

// An entry written as a file's runs come, so that they need not all be held: the lines are
// encoded into an unnamed scratch file, and at the end the entry is put together in a
// temporary file that is renamed to the entry's name once whole. Nothing is left behind on a
// failure, or when the writer goes without commit(). Failures are dropped.
class EntryWriter {
 public:
  EntryWriter(EntryWriter&&) noexcept;
  EntryWriter& operator=(EntryWriter&&) = delete;
  ~EntryWriter();

  // The runs of the file's next lines.
  void add(const FileRuns& runs);
  // Stores the entry when it holds `lines` lines, then evicts the least recently used entries
  // over the size limit.
  void commit(std::uint64_t lines);

 private:
  friend class Cache;
  EntryWriter(const Cache& cache, const CacheKey& key, std::span<const FormatName> formats,
              int scratch);
  bool write_pending();

  const Cache* cache_;
  CacheKey key_;
  EntryEncoder encoder_;
  int scratch_ = -1;
  std::string pending_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// An open cache directory that is the user's own and writable by nobody else.
class Cache {
 public:
  // Nothing when the settings name no directory, or it cannot be made or fails the checks.
  static std::optional<Cache> open(const CacheSettings& settings);

  Cache(Cache&& other) noexcept;
  Cache& operator=(Cache&&) = delete;
  ~Cache();

  // Hands the runs stored for `key`, holding `lines` lines, to `sink` in pieces (as
  // decode_entry does); false, with nothing handed over, on any miss or unsound entry.
  using RunsPieceSink = std::function<bool(std::size_t first, const FileRuns& runs)>;
  bool load(const CacheKey& key, std::span<const FormatName> formats, std::size_t lines,
            const RunsPieceSink& sink) const;
  // The runs stored for `key`, holding `lines` lines; nothing on any miss or unsound entry.
  std::optional<FileRuns> load(const CacheKey& key, std::span<const FormatName> formats,
                               std::size_t lines) const;
  // Stores `runs` for `key`, then evicts the least recently used entries over the size limit.
  // Failures are dropped.
  void store(const CacheKey& key, const FileRuns& runs, std::span<const FormatName> formats) const;
  // A writer for the entry of `key`; nothing when no scratch file can be made.
  std::optional<EntryWriter> start_entry(const CacheKey& key,
                                         std::span<const FormatName> formats) const;

 private:
  friend class EntryWriter;
  Cache(int fd, std::uint64_t max_bytes) : fd_(fd), max_bytes_(max_bytes) {}
  void evict() const;

  int fd_ = -1;
  std::uint64_t max_bytes_ = 0;
};

}  // namespace tinct
