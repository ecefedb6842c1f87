// SPDX-License-Identifier: MIT
// A per-user cache of highlighted files. The highlight of a file depends only on its text and
// the syntax data, never on width, style or theme, so a later run on the same text loads the
// runs instead of highlighting again. Every failure reads as a miss: output never depends on it.
#pragma once

#include <KSyntaxHighlighting/Definition>

#include <cstdint>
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
  std::string warning{};  // for standard error: a TINCT_CACHE_MAX that cannot be read
};
CacheSettings cache_settings_from_environment();

// A size such as "1048576", "64K", "256m" or "2G" (binary multiples, either letter case).
std::optional<std::uint64_t> parse_cache_size(std::string_view text);

// What chooses the language of the file at `path`: the --language value when there is one,
// else the file's name as the detection reads it (without its directories).
std::string language_choice(std::string_view path, const std::optional<std::string>& language);

// The key of `text` highlighted: a hash of the text, the language choice, the syntax data's
// stamp (syntax_data.hpp), the highlighted-prefix limit and the entry version. None of it needs
// the library loaded.
CacheKey cache_key(std::string_view text, std::string_view language_choice,
                   std::string_view syntax_stamp);

// The formats `definition` can apply, by this run's Format::id().
std::vector<FormatName> format_names(const KSyntaxHighlighting::Definition& definition);

// An open cache directory that is the user's own and writable by nobody else.
class Cache {
 public:
  // Nothing when the settings name no directory, or it cannot be made or fails the checks.
  static std::optional<Cache> open(const CacheSettings& settings);

  Cache(Cache&& other) noexcept;
  Cache& operator=(Cache&&) = delete;
  ~Cache();

  // The runs stored for `key`, holding `lines` lines; nothing on any miss or unsound entry.
  std::optional<FileRuns> load(const CacheKey& key, std::span<const FormatName> formats,
                               std::size_t lines) const;
  // Stores `runs` for `key`, then evicts the least recently used entries over the size limit.
  // Failures are dropped.
  void store(const CacheKey& key, const FileRuns& runs, std::span<const FormatName> formats) const;

 private:
  Cache(int fd, std::uint64_t max_bytes) : fd_(fd), max_bytes_(max_bytes) {}
  void evict() const;

  int fd_ = -1;
  std::uint64_t max_bytes_ = 0;
};

}  // namespace tinct
