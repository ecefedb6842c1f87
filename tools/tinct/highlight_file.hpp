// SPDX-License-Identifier: MIT
// Highlighting a whole file, on one thread or on several, with the same runs either way.
#pragma once

#include <KSyntaxHighlighting/Definition>

#include <cstdint>
#include <functional>
#include <string_view>

#include "fork_join.hpp"
#include "runs.hpp"
#include "source_text.hpp"

namespace tinct {

class Crew;  // crew.hpp

// A helper thread for about every this many bytes of text: each needs a syntax repository of its
// own, whose set-up costs CPU time and memory that a smaller share of the text would not repay.
inline constexpr std::size_t kBytesPerThread = 128 * 1024;

// The helper threads `jobs` threads have for `bytes` of text: one for every `bytes_per_thread`,
// the first from half of that on, or from twice that on with two CPUs or fewer, where its
// set-up takes time from this thread's.
std::size_t helpers_for(std::size_t bytes, unsigned jobs,
                        std::size_t bytes_per_thread = kBytesPerThread);

// Highlights the first `lines` lines of `text` (all of them when it has fewer) with
// `definition` on up to `jobs` threads, one for every `bytes_per_thread` of text, and hands the
// runs to `sink` piece by piece as they become final, each with its lines' text, so that only
// the pieces in flight are held: of the runs and of the text, which is read piece by piece too.
// The runs are the same for every number of threads. Memory running out on the way leaves the
// work to fewer threads, and at worst to this one; what `sink` throws goes through. A piece of
// the text that cannot be read ends the highlighting there (the text holds the error). With a
// crew, its threads are the helpers (as many as it has, at most); else they are started here.
void highlight_file(const KSyntaxHighlighting::Definition& definition, const Text& text,
                    std::uint64_t lines, unsigned jobs, RunsSink sink,
                    std::size_t bytes_per_thread = kBytesPerThread, const Crew* crew = nullptr);

// The same, with every line's runs gathered into one list.
FileRuns highlight_file(const KSyntaxHighlighting::Definition& definition, const Text& text,
                        std::uint64_t lines, unsigned jobs,
                        std::size_t bytes_per_thread = kBytesPerThread, const Crew* crew = nullptr);

}  // namespace tinct
