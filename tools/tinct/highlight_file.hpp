// SPDX-License-Identifier: MIT
// Highlighting a whole file, on one thread or on several, with the same runs either way.
#pragma once

#include <KSyntaxHighlighting/Definition>

#include <cstdint>
#include <functional>
#include <string_view>

#include "highlight.hpp"
#include "runs.hpp"

namespace tinct {

// A thread pays for itself from about this many bytes of text on: it needs a syntax repository
// of its own, which takes about 15 ms and 1 MB to set up.
inline constexpr std::size_t kBytesPerThread = 128 * 1024;

// Highlights the first `lines` lines of `text` (all of them when it has fewer) with
// `definition` on up to `jobs` threads, one for every `bytes_per_thread` of text, and hands the
// runs to `sink` piece by piece as they become final, so that only the pieces in flight are
// held. The runs are the same for every number of threads. Memory running out on the way
// leaves the work to fewer threads, and at worst to this one; what `sink` throws goes through.
void highlight_file(const KSyntaxHighlighting::Definition& definition, std::string_view text,
                    std::uint64_t lines, unsigned jobs, RunsSink sink,
                    std::size_t bytes_per_thread = kBytesPerThread);

// The same, with every line's runs gathered into one list.
FileRuns highlight_file(const KSyntaxHighlighting::Definition& definition, std::string_view text,
                        std::uint64_t lines, unsigned jobs,
                        std::size_t bytes_per_thread = kBytesPerThread);

// The CPUs this process may run on.
unsigned available_cpus();

}  // namespace tinct
