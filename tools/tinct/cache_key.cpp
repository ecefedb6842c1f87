// SPDX-License-Identifier: MIT
// The key as one XXH3 128-bit hash over a length-prefixed description and the text's digest.
#include "cache_key.hpp"

#include <xxhash.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdint>

#include "runs.hpp"

namespace tinct {

std::string language_choice(std::string_view path, const std::optional<std::string>& language) {
  if (language) return fmt::format("language {}", *language);
  const auto slash = path.rfind('/');
  return fmt::format("file {}", slash == std::string_view::npos ? path : path.substr(slash + 1));
}

CacheKey cache_key(const XXH128_hash_t& text, const KeyParts& parts) {
  const std::string about =
      fmt::format("tinct cache entry {}\nlimit {}\n{}\ntheme {}\ndepth {}\n{}", kEntryVersion,
                  kHighlightLimit, parts.language, parts.theme,
                  parts.depth == ColorDepth::TrueColor ? "24-bit" : "256", parts.syntax_stamp);
  // The length first, so no text can pass for a different description.
  std::string head;
  const std::uint64_t length = about.size();
  head.append(reinterpret_cast<const char*>(&length), sizeof length);
  head += about;
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  XXH3_128bits_update(state, head.data(), head.size());
  XXH128_canonical_t digest;
  XXH128_canonicalFromHash(&digest, text);
  XXH3_128bits_update(state, digest.digest, sizeof digest.digest);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state));
  XXH3_freeState(state);
  CacheKey key;
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), key.bytes.begin());
  return key;
}

}  // namespace tinct
