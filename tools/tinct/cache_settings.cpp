// SPDX-License-Identifier: MIT
// The cache's place and limit from TINCT_CACHE, TINCT_CACHE_DIR, XDG_CACHE_HOME, HOME and
// TINCT_CACHE_MAX.
#include "cache_settings.hpp"

#include <fmt/format.h>
#include <charconv>
#include <cstdlib>

#include "visible.hpp"

namespace tinct {
namespace {

// An unset variable and an empty one both come back as an empty view, so callers treat them alike.
// The view points into the environment's own storage and is valid only until that variable is
// changed.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

}  // namespace

CacheSettings cache_settings_from_environment() {
  CacheSettings settings;
  if (environment("TINCT_CACHE") == "off") return settings;
  if (const auto text = environment("TINCT_CACHE_MAX"); !text.empty()) {
    if (const auto size = parse_cache_size(text)) {
      settings.max_bytes = *size;
    } else {
      // The limit keeps its default here, and the shift turns that byte count into the 256 printed
      // before "M".
      settings.warning = fmt::format("tinct: TINCT_CACHE_MAX: invalid size '{}', using {}M\n",
                                     visible(text), kCacheDefaultMax >> 20);
    }
  }
  // Any non-empty value is taken as it stands, even a relative path, and `parent` stays empty.
  if (const auto dir = environment("TINCT_CACHE_DIR"); !dir.empty()) {
    settings.directory = dir;
  } else if (const auto xdg = environment("XDG_CACHE_HOME"); xdg.starts_with('/')) {
    // A relative XDG_CACHE_HOME is invalid and to be ignored.
    settings.parent = xdg;
    settings.directory = std::string(xdg) + "/tinct";
  } else if (const auto home = environment("HOME"); home.starts_with('/')) {
    settings.parent = std::string(home) + "/.cache";
    settings.directory = settings.parent + "/tinct";
  }
  return settings;
}

std::optional<std::uint64_t> parse_cache_size(std::string_view text) {
  std::uint64_t value = 0;
  // For an unsigned value from_chars accepts no sign or leading space, so "-1" and " 64K" fail
  // here.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  unsigned shift = 0;
  if (suffix == "K" || suffix == "k") {
    shift = 10;
  } else if (suffix == "M" || suffix == "m") {
    shift = 20;
  } else if (suffix == "G" || suffix == "g") {
    shift = 30;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  // Checked before shifting, so no high bits are lost: with "G" the largest number accepted is
  // 17179869183.
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

}  // namespace tinct
