// SPDX-License-Identifier: MIT
// Where the cache of highlighted files lives and how large it may grow, from the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tinct {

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

}  // namespace tinct
