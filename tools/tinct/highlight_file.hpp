// Highlighting a whole file, on one thread or on several, with the same runs either way.
#pragma once

#include <KSyntaxHighlighting/Definition>

#include <cstdint>
#include <string_view>

#include "runs.hpp"

namespace tinct {

// Below this many bytes a chunk does not pay for the thread and the syntax repository it needs.
inline constexpr std::size_t kMinChunkBytes = 96 * 1024;

// The runs of the first `lines` lines of `text` (all of them when it has fewer), highlighted
// with `definition` on up to `jobs` threads. Runs are the same for every number of threads.
FileRuns highlight_file(const KSyntaxHighlighting::Definition& definition, std::string_view text,
                        std::uint64_t lines, unsigned jobs);

// The CPUs this process may run on.
unsigned available_cpus();

}  // namespace tinct
