// SPDX-License-Identifier: MIT
// The key of a cache entry: a hash of a file's text and of everything else its highlighted
// output depends on, computed without the highlighting engine.
#pragma once

#include <xxhash.h>

#include <optional>
#include <string>
#include <string_view>

#include "cache_entry.hpp"
#include "colours.hpp"

namespace tinct {

// What chooses the language of the file at `path`: the --language value when there is one,
// else the file's name as the detection reads it (without its directories).
std::string language_choice(std::string_view path, const std::optional<std::string>& language);

// Everything besides the text that the bytes a hit prints depend on.
struct KeyParts {
  std::string_view language;  // language_choice()
  std::string_view theme;     // --theme, else TINCT_THEME; empty for the default
  ColorDepth depth = ColorDepth::Palette256;
  std::string_view syntax_stamp;  // syntax_data_stamp()
};

// The key of the text whose digest (Text::digest) is `text` printed with `parts`: a hash of
// both, the highlighted-prefix limit and the entry version.
CacheKey cache_key(const XXH128_hash_t& text, const KeyParts& parts);

}  // namespace tinct
