// SPDX-License-Identifier: MIT
// The cache's policy: one stat of the file, the key from what the run chose, and the directory
// opened only for a file that may use it.
#include "cache_policy.hpp"

#include <cstdlib>

#include "output.hpp"
#include "syntax_data.hpp"

namespace tinct {

CacheUse cache_use(const Options& options, ColorDepth depth) {
  CacheUse use;
  if (!options.cache) return use;
  use.settings = cache_settings_from_environment();
  if (!use.settings.warning.empty()) report(use.settings.warning);
  if (use.settings.directory.empty()) return use;
  use.syntax_stamp = syntax_data_stamp();
  const char* environment_theme = std::getenv("TINCT_THEME");
  if (options.theme) {
    use.theme = *options.theme;
  } else if (environment_theme != nullptr) {
    use.theme = environment_theme;
  }
  use.depth = depth;
  use.language = options.language;
  return use;
}

bool worth_caching(const Source& source) {
  return regular_file_size(source).has_value();
}

std::optional<CacheSlot> cache_slot(const CacheUse& use, const Source& source, const Text& text) {
  if (use.settings.directory.empty() || !worth_caching(source)) return std::nullopt;
  auto cache = Cache::open(use.settings);
  if (!cache) return std::nullopt;
  const std::string language = language_choice(source.path, use.language);
  const KeyParts parts{.language = language,
                       .theme = use.theme,
                       .depth = use.depth,
                       .syntax_stamp = use.syntax_stamp};
  return CacheSlot{.cache = std::move(*cache), .key = cache_key(text.digest(), parts)};
}

}  // namespace tinct
