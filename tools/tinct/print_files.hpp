// SPDX-License-Identifier: MIT
// Printing the files of one run one after another: each read (the first perhaps ahead, on a
// thread of its own), highlighted from the cache or by the engine, or shown as its frame with
// the reason when it cannot be read or memory runs out.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache_policy.hpp"
#include "engine_loader.hpp"
#include "options.hpp"
#include "output.hpp"
#include "read_text.hpp"
#include "run_settings.hpp"
#include "scrivel/error.hpp"
#include "source_text.hpp"

namespace tinct {

// A cache entry written while its file was printed, put in place once the file's output is out
// (commit_pending): a reader of the output need not wait for it. Kept whole in one place, since
// the writer refers to the slot's cache and to the styles.
struct PendingEntry {
  CacheSlot slot;
  Styles styles{};
  std::optional<EntryWriter> writer{};
  std::uint64_t lines = 0;
};

// Everything that holds for all files of one run.
struct PrintSession {
  const Options& options;
  bool colour = false;
  EngineChoice choice{};
  std::uint16_t width = kDefaultWidth;
  unsigned jobs = 0;  // 0: one thread per CPU
  ReadPlan read_plan{};
  CacheUse cache{};

  // The engine, opened for the first file that needs it; a hit needs none. Once it cannot be
  // had (no module, an unknown theme or language), `stop` says why and the run ends.
  std::optional<Engine> engine{};
  std::optional<scrivel::Error> stop{};
  std::unique_ptr<PendingEntry> pending{};

  explicit PrintSession(const Options& options) : options(options) {}
  PrintSession(const PrintSession&) = delete;
  PrintSession& operator=(const PrintSession&) = delete;
};

// The engine with this run's choices made; nothing, with `session.stop` set, when it cannot be
// had.
const Engine* with_engine(PrintSession& session);

// The size of the largest regular file among `sources`; 0 for standard input and the like.
std::size_t largest_file(const std::vector<Source>& sources);

// How a file went: printed, or shown as unreadable; or the run stopped (session.stop).
enum class FileResult : std::uint8_t { Printed, Unreadable, Stopped };

// A file's text being read on another thread, for as long as its result is not taken.
using ReadAhead = std::optional<std::future<scrivel::Result<Text>>>;

// The first of `sources` read, decoded and counted on another thread while this one loads the
// engine, when it is a regular file: the others (a FIFO, a terminal, standard input) could block
// that thread, and the run could not end before it. Nothing when no thread can be had.
ReadAhead read_ahead(const PrintSession& session, const std::vector<Source>& sources);

// Puts the pending cache entry in place, if any.
void commit_pending(PrintSession& session);

// One file, and the one place where memory running out in it is caught: while it is read
// (here or ahead), decoded, highlighted or laid out. That file fails and what it has not yet
// written is dropped; a file of which nothing was written yet is shown as its frame with the
// reason, like one that cannot be read. The next file is printed as usual. The error is a
// failed write.
scrivel::Result<FileResult> print_guarded(PrintSession& session, const Source& source,
                                          ReadAhead ahead, Output& output);

}  // namespace tinct
