// SPDX-License-Identifier: MIT
// The chunks of one file that workers highlight from a guessed start while the stitching pass
// (highlight_file.cpp) goes through the file from the top, and the workers' side of the work.
//
// Each worker has a Repository of its own. KSyntaxHighlighting shares a loaded definition's
// rules between everyone who uses it, and a regular-expression rule finishes its set-up on its
// first match (RegExpr::doMatch calls resolve(), which may change the pattern's options): two
// threads on one Definition would write to the same rule.
#pragma once

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "line_highlighter.hpp"
#include "nesting.hpp"
#include "runs.hpp"
#include "source_text.hpp"

namespace tinct {

// Format ids by definition and format name: ids are given out as a repository loads
// definitions, so a worker's ids are translated into those of the main repository.
using FormatIds = std::unordered_map<std::string, std::uint16_t>;

FormatIds format_ids(const KSyntaxHighlighting::Definition& definition);

inline constexpr std::int32_t kUnknownFormat = -1;

// Worker id -> main id; kUnknownFormat where the main repository has no such format.
std::vector<std::int32_t> translation(const FormatIds& worker, const FormatIds& main);

// Text a chunk holds at most. The runs of every chunk in flight are held until the pass is
// through it, and they take about four bytes for each byte of C, so this bounds the memory of
// a file of any size. Smaller chunks cost the pass more meetings, a few lines each in most
// languages.
inline constexpr std::size_t kMaxChunkBytes = 256 << 10;
// Which of the states that both a worker and the stitching pass can make (each in its own
// repository, from the same text) a state is: the chunk's start (the state after its prefix),
// the state after an empty line, or neither.
enum class Known : std::uint8_t { None, Start, Empty };

// One chunk highlighted by its worker from a guessed start, read by the stitching pass. The
// start is the state after the chunk's prefix: for languages whose nesting a cheap scan follows
// (nesting.hpp), a short text standing for all the lines above; else nothing, and the start is
// the state after an empty line. Its text is read by whichever of them needs it first
// (chunk_text). The worker appends to `runs` and `known_after` and then counts the line in
// `done`, under the mutex; `runs` is read only once `finished` is set. A mutex and a condition
// variable, rather than atomics, so that race detectors (helgrind, DRD) see every hand-over.
struct Speculation {
  std::size_t begin = 0, end = 0;  // its whole lines' place in the file's text
  TextPiece text;                  // those lines, once read
  std::string prefix;              // set by the scan (prefix_of) before anyone needs it
  FileRuns runs;
  std::vector<Known> known_after;  // [i]: what the state after the chunk's line i is
  std::size_t known_lines = 0;     // the lines up to the last one after which the state is known
  std::size_t known_bytes = 0;     // and their bytes
  Known known = Known::None;       // and what it is there
  bool ends_at_next = false;       // the state after its last line is the next chunk's start

  std::mutex mutex;
  std::condition_variable finishing;  // the worker is done, or the text is read
  bool reading = false;               // someone is reading the text
  bool read = false;                  // the text is read, or could not be
  bool unreadable = false;            // it could not be
  bool taken = false;                 // by a worker, or by the stitching pass
  std::size_t done = 0;               // lines finished
  bool failed = false;                // its runs cannot be used
  bool finished = false;              // the worker is done with `runs`
  bool stop = false;                  // asked by the stitching pass
};

// What every worker reads: the chunks and the main repository's format ids; and how far the
// stitching pass has come.
struct Work {
  const Text* text = nullptr;
  std::string definition;
  // The scan that writes the chunks' prefixes, in order, through chunk `scanned`.
  std::optional<Nesting> nesting;
  std::mutex scan_mutex;
  std::size_t scanned = 0;
  FormatIds format_ids;
  std::vector<Speculation> chunks;
  std::size_t helpers = 0;
  std::size_t ahead = 0;  // how many chunks past the stitching pass's one may be taken

  std::mutex mutex;
  std::condition_variable moved;
  std::size_t next = 1;       // the next chunk to take; chunk 0 is the stitching pass's own
  std::size_t stitching = 0;  // the chunk the stitching pass is in
  bool given_up = false;      // chunks do not meet in this file: the pass goes on alone
  // Lists of runs the pass is through with, empty but with their room, for the next chunks:
  // lists freed and grown anew on every chunk fragment the workers' malloc arenas, which
  // then hold more and more memory as a file goes on.
  std::vector<FileRuns> spare;
};

// Takes a chunk no one has taken yet; false when someone has.
bool take_chunk(Speculation& chunk);
// The chunk's text, read from `text` unless someone has or is reading it (then waited for);
// none when it cannot be read (the text holds the error).
const TextPiece* chunk_text(const Text& text, Speculation& chunk);
// Marks the chunk's worker done with it, its runs usable or `failed`.
void finish_chunk(Speculation& chunk, bool failed);

// A list of runs with room from chunks the pass is through with, or a new one.
FileRuns spare_runs(Work& work);
// The next chunk for a worker, once the stitching pass is near enough; none when there is no
// more work. Keeping close bounds the runs held in chunks that are not stitched yet.
std::optional<std::size_t> next_chunk(Work& work);
// The same for the stitching pass, which does not wait for one.
std::optional<std::size_t> try_next_chunk(Work& work);

// The prefix of chunk `k`, scanning the chunks before it when it is not there yet; empty
// without a scan, for chunk 0 and past the last chunk.
std::string prefix_of(Work& work, std::size_t k);

// The states a chunk is highlighted from and checked against, made with one highlighter.
struct Starts {
  KSyntaxHighlighting::State start;                  // after the chunk's prefix
  KSyntaxHighlighting::State empty;                  // after an empty line
  std::optional<KSyntaxHighlighting::State> next{};  // after the next chunk's prefix, if any
};
Starts starts_of(Work& work, std::size_t k, LineHighlighter& highlighter);

// Highlights chunk `k` from `starts.start` with `highlighter` (whose states `starts` are), its
// format ids put through `table`.
void speculate(const std::vector<std::int32_t>& table, LineHighlighter& highlighter,
               const Starts& starts, Speculation& chunk);

// A worker with its repository: chunks in order, each one no one has taken yet. Memory
// running out ends the worker's part in the file: the chunk it was at counts as failed, and
// the stitching pass highlights whatever no one else does.
void work_on(KSyntaxHighlighting::Repository& repository, Work& work);
// A worker started for one file: a repository of its own, then the file's chunks.
void work_on(Work& work);

// Stops the workers: they take no more chunks and leave those they are in at the next line.
void give_up(Work& work, std::size_t from);

}  // namespace tinct
