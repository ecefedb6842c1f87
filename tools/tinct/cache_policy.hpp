// SPDX-License-Identifier: MIT
// When tinct uses its cache: which files are worth an entry, and the entry's place and key for
// one file, all decided before (and without) the highlighting engine.
#pragma once

#include <optional>
#include <string>

#include "cache.hpp"
#include "options.hpp"
#include "read_text.hpp"
#include "source_text.hpp"

namespace tinct {

// What the cache of one run is: its settings and the parts of every key but the file's own.
struct CacheUse {
  CacheSettings settings{};  // no directory: no cache
  std::string syntax_stamp{};
  std::string theme{};  // --theme, else TINCT_THEME; empty for the default
  ColorDepth depth = ColorDepth::Palette256;
  std::optional<std::string> language{};  // --language
};

// The cache of a run with `options`, read from the environment once; none when --no-cache,
// TINCT_CACHE=off or no place for it. A TINCT_CACHE_MAX that cannot be read is reported here.
CacheUse cache_use(const Options& options, ColorDepth depth);

// Whether the text read from `source` is worth an entry: any regular file's (a descriptor
// handed over that is one included), since a hit, which never loads the engine, beats
// highlighting at every size, an empty file's too, where the engine's start is all the time.
// Standard input and FIFOs are never kept.
bool worth_caching(const Source& source);

// The open cache and the key for `text` from `source`: none when the file is not worth caching
// or the cache cannot be had. The key is of the whole text, and names the file by its path.
struct CacheSlot {
  Cache cache;
  CacheKey key;
};
std::optional<CacheSlot> cache_slot(const CacheUse& use, const Source& source, const Text& text);

}  // namespace tinct
