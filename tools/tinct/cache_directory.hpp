// SPDX-License-Identifier: MIT
// The cache directory as tinct finds or makes it: only the user's own, writable by nobody else,
// and marked with the standard tag; and the names of the files tinct keeps in it.
#pragma once

#include <string>
#include <string_view>

#include "cache_entry.hpp"
#include "cache_settings.hpp"
#include "scrivel/base/descriptor.hpp"

namespace tinct {

// The directory of `settings`, made when missing, opened when it passes the checks; no
// descriptor when there is none to be had.
scrivel::Descriptor open_cache_directory(const CacheSettings& settings);

// The name of the entry for `key`.
std::string entry_name(const CacheKey& key);
// A name for a new temporary file of the entry for `key`, unique to this process and moment.
std::string temporary_name(const CacheKey& key);

// Whether `name` is one that tinct gives an entry, or a temporary file.
bool is_entry_name(std::string_view name);
bool is_temporary_name(std::string_view name);

}  // namespace tinct
