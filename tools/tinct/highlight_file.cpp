// SPDX-License-Identifier: MIT
// Splits a file into chunks that are highlighted at once, each from a guessed start
// (chunk_work.hpp), and stitches them in order into the runs that one pass from the top gives,
// handing each chunk's runs on as soon as they are final.
//
// States of two repositories never compare equal, so a worker starts its chunk from a state that
// the pass can make too: the state after the chunk's prefix, a short text standing for the lines
// above (nesting.hpp), or after an empty line. It notes the lines after which its state is one of
// those again, and whether it ends in the state the next chunk starts from; the pass from the
// top takes a worker's lines from a line before which both are at the same one of those states,
// since from there on both see the same.
#include "highlight_file.hpp"

#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chunk_work.hpp"
#include "crew.hpp"
#include "scrivel/lines.hpp"

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

constexpr std::size_t kChunksPerThread = 4;
// Chunks whose worker's lines could not be used before the pass goes on alone: in deeply
// nested XML, say, whose nesting no scan follows, the states meet only where the nesting
// closes.
constexpr std::size_t kMissesToGiveUp = 3;
// The stitching pass guesses chunks of its own while it waits only with this many helpers or
// fewer: with more, the helpers wait on the pass while it guesses, and lose more than the pass
// gains (bench/README.md has the measurements).
constexpr std::size_t kMostHelpersToGuessFor = 5;

enum class Meeting : std::uint8_t { Adopted, NotHere, Never };

// The stitching pass is at the chunk's line `at`, in the state `known` (its own make of it).
// When the worker was in that state too before the same line, its runs from there on are
// exact: they are taken up to the last line after which the worker's state was known again, or
// to the chunk's end when it ends in the next chunk's start; `known` is set to the state the
// pass then goes on from (Start for the next chunk's start). Sets `at` and `bytes` past the
// lines taken. Past a chunk's first line the pass only waits for a worker that is past `at`
// already, and at its first line for one that started at the same state, earlier: so it is
// never slower than highlighting alone.
Meeting meet(Speculation& chunk, Known& known, bool& to_next, std::size_t& at, std::size_t& bytes,
             FileRuns& out) {
  std::unique_lock lock(chunk.mutex);
  if (at == 0 ? known != Known::Start : chunk.done <= at || chunk.known_after[at - 1] != known) {
    return chunk.finished && chunk.done <= at ? Meeting::Never : Meeting::NotHere;
  }
  chunk.finishing.wait(lock, [&chunk] { return chunk.finished; });
  if (chunk.failed) return Meeting::Never;
  const std::size_t end = chunk.ends_at_next ? chunk.done : chunk.known_lines;
  if (end <= at) return Meeting::Never;
  out.add_lines(chunk.runs, at, end);
  to_next = chunk.ends_at_next;
  known = chunk.known;
  bytes = chunk.ends_at_next ? chunk.text.utf8.size() : chunk.known_bytes;
  at = end;
  return Meeting::Adopted;
}

// How far the runs have been handed over: the lines, the offset in the text after them, and the
// true state after them, from which a pass alone can go on.
struct Progress {
  std::size_t lines = 0;
  std::size_t offset = 0;
  ksh::State state{};
};

// Highlights the text alone from `progress` up to `end`, reading and handing its runs over in
// pieces of about a chunk. A piece that cannot be read ends it (the text holds the error).
void highlight_serially(const ksh::Definition& definition, const Text& text, std::size_t end,
                        const Progress& progress, RunsSink& sink) {
  LineHighlighter highlighter(definition);
  highlighter.set_state(progress.state);
  FileRuns piece;
  std::size_t first = progress.lines;
  for (std::size_t at = progress.offset; at < end;) {
    const auto read = text.read(at, std::min(end, text.line_start(at + kMaxChunkBytes)));
    if (!read) return;
    for (std::string_view rest = read->utf8; !rest.empty();) {
      piece.add_line(highlighter.highlight(scrivel::take_line(rest)));
    }
    const std::size_t lines = piece.lines();
    if (!sink(first, piece, *read)) return;
    first += lines;
    at = read->end;
    piece.runs.clear();
    piece.starts.clear();
  }
}

// The pass from the top's own highlighters: `truth` carries the true state from line to line,
// `guess` guesses chunks further on while the one the pass is at is still being guessed.
struct Pass {
  explicit Pass(const ksh::Definition& definition)
      : truth(definition), guess(definition), empty(guess.empty_line_state()) {}
  LineHighlighter truth;
  LineHighlighter guess;
  ksh::State empty;  // after an empty line
  std::vector<std::int32_t> identity;
  std::size_t met = 0, missed = 0;
};

// While a worker still guesses `chunk`, the pass guesses chunks further on itself. Only once a
// chunk has met is that worth the pass's time: in a file whose chunks never meet (nested JSON,
// say), each guess would be a chunk highlighted twice on its path. And only with few helpers:
// a guess holds the pass for a whole chunk, and with many helpers waiting for the pass to move
// on that costs more than the chunk the pass guesses.
void guess_ahead(Work& work, Speculation& chunk, Pass& pass) {
  while (pass.met > 0 && work.helpers <= kMostHelpersToGuessFor) {
    {
      const std::lock_guard lock(chunk.mutex);
      if (chunk.finished) break;
    }
    const auto other = try_next_chunk(work);
    if (!other) break;  // nothing to guess: wait for this chunk in meet()
    if (take_chunk(work.chunks[*other])) {
      Speculation& ahead = work.chunks[*other];
      if (chunk_text(*work.text, ahead) == nullptr) {
        finish_chunk(ahead, true);
        continue;
      }
      FileRuns room = spare_runs(work);
      {
        const std::lock_guard lock(ahead.mutex);
        ahead.runs = std::move(room);
      }
      speculate(pass.identity, pass.guess, starts_of(work, *other, pass.guess), ahead);
    }
  }
}

// The chunk's runs go once the pass is through it, their room kept for the chunks to come; its
// worker, if it is still at it, stops at its next line. Too many chunks that did not meet, and
// the workers stop altogether.
void retire_chunk(Work& work, std::size_t k, Pass& pass, bool speculated, bool adopted) {
  Speculation& chunk = work.chunks[k];
  FileRuns used;
  {
    const std::lock_guard lock(chunk.mutex);
    chunk.stop = true;
    used = std::move(chunk.runs);
    chunk.runs = FileRuns{};
    chunk.text = TextPiece{};
    std::vector<Known>().swap(chunk.known_after);
    if (speculated) (adopted ? pass.met : pass.missed) += 1;
  }
  if (used.runs.capacity() != 0) {
    used.runs.clear();
    used.starts.clear();
    const std::lock_guard lock(work.mutex);
    // No more than the chunks that can be in flight at once.
    if (work.spare.size() <= work.ahead) work.spare.push_back(std::move(used));
  }
  if (pass.missed >= kMissesToGiveUp && pass.missed > pass.met) give_up(work, k + 1);
}

// The final runs of chunk `k`, into `out`: taken from whoever guessed them where it can,
// highlighted by the pass itself where it cannot, or where no one has taken the chunk. Its
// text, or none when it cannot be read.
std::optional<TextPiece> stitch_chunk(Work& work, std::size_t k, Pass& pass, FileRuns& out) {
  Speculation& chunk = work.chunks[k];
  {
    const std::lock_guard lock(work.mutex);
    work.stitching = k;
    work.moved.notify_all();
  }
  const bool speculated = !take_chunk(chunk);
  if (speculated) guess_ahead(work, chunk, pass);
  const TextPiece* read = chunk_text(*work.text, chunk);
  if (read == nullptr) return std::nullopt;
  TextPiece piece = *read;
  const std::string_view text = piece.utf8;
  out.runs.clear();
  out.starts.clear();
  // The chunk's start as the pass makes it, to tell when the true state is that one.
  const ksh::State start = speculated ? pass.guess.state_after(prefix_of(work, k)) : ksh::State();
  bool open = speculated, adopted = false;
  for (std::size_t at = 0, bytes = 0; bytes < text.size();) {
    if (open) {
      const ksh::State& truth = pass.truth.state();
      Known known = truth == start        ? Known::Start
                    : truth == pass.empty ? Known::Empty
                                          : Known::None;
      bool to_next = false;
      const Meeting meeting =
          known == Known::None ? Meeting::NotHere : meet(chunk, known, to_next, at, bytes, out);
      if (meeting != Meeting::NotHere) open = false;
      if (meeting == Meeting::Adopted) {
        pass.truth.set_state(to_next ? pass.guess.state_after(prefix_of(work, k + 1))
                             : known == Known::Start ? start
                                                     : pass.empty);
        adopted = true;
        continue;
      }
    }
    std::string_view rest = text.substr(bytes);
    out.add_line(pass.truth.highlight(scrivel::take_line(rest)));
    bytes = text.size() - rest.size();
    ++at;
  }
  retire_chunk(work, k, pass, speculated, adopted);
  return piece;
}

// The stitching pass over every chunk, handing each one's runs to `sink` once final.
void stitch(Work& work, Pass& pass, Progress& progress, RunsSink& sink, bool& in_sink) {
  FileRuns runs;
  for (std::size_t k = 0; k < work.chunks.size(); ++k) {
    const auto text = stitch_chunk(work, k, pass, runs);
    if (!text) return;
    const std::size_t lines = runs.lines();
    in_sink = true;
    if (!sink(progress.lines, runs, *text)) return;
    in_sink = false;
    progress.lines += lines;
    progress.offset = text->end;
    progress.state = pass.truth.state();
  }
}

// The places of `count` chunks of about the same number of bytes of the text from `begin` to
// `end`, cut at line starts.
std::vector<std::pair<std::size_t, std::size_t>> chunk_places(const Text& text, std::size_t begin,
                                                              std::size_t end, std::size_t count) {
  std::vector<std::pair<std::size_t, std::size_t>> places;
  const std::size_t size = end - begin;
  for (std::size_t k = 1, from = begin; k <= count && from < end; ++k) {
    const std::size_t to =
        k < count ? std::min(end, text.line_start(begin + size / count * k)) : end;
    if (to <= from) continue;
    places.emplace_back(from, to);
    from = to;
  }
  return places;
}

}  // namespace

// The first helper's threshold is where one helper began to beat none on a header cut to size,
// on many CPUs and on two (bench/README.md).
std::size_t helpers_for(std::size_t bytes, unsigned jobs, std::size_t bytes_per_thread) {
  bytes_per_thread = std::max<std::size_t>(bytes_per_thread, 1);
  const std::size_t first = available_cpus() > 2 ? bytes_per_thread / 2 : 2 * bytes_per_thread;
  if (jobs <= 1 || bytes == 0 || bytes < first) return 0;
  return std::clamp<std::size_t>(bytes / bytes_per_thread, 1, jobs - 1);
}

void highlight_file(const ksh::Definition& definition, const Text& text, std::uint64_t lines,
                    unsigned jobs, RunsSink sink, std::size_t bytes_per_thread, const Crew* crew) {
  const std::size_t end = lines == UINT64_MAX ? text.end() : text.end_of_lines(lines);
  const std::size_t size = end - text.begin();
  const std::size_t wanted = helpers_for(size, jobs, bytes_per_thread);
  // A crew without threads (none were wanted for the files it was started for) leaves them to
  // be started here.
  if (crew != nullptr && crew->size() == 0) crew = nullptr;
  const std::size_t workers = !definition.isValid() ? 0
                              : crew != nullptr     ? std::min(wanted, crew->size())
                                                    : workers_with_room(wanted);
  Progress progress{.offset = text.begin()};
  if (workers == 0) return highlight_serially(definition, text, end, progress, sink);

  bool in_sink = false;
  try {
    Work work;
    work.text = &text;
    // Several chunks a thread, so that one slow chunk or one late worker holds no one up.
    const std::size_t count =
        std::max((workers + 1) * kChunksPerThread, (size + kMaxChunkBytes - 1) / kMaxChunkBytes);
    const auto places = chunk_places(text, text.begin(), end, count);
    work.chunks = std::vector<Speculation>(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
      std::tie(work.chunks[k].begin, work.chunks[k].end) = places[k];
    }
    work.format_ids = format_ids(definition);
    work.definition = definition.name().toStdString();
    work.nesting = Nesting::for_language(work.definition);
    work.helpers = workers;
    work.ahead = workers + 2;
    Pass pass(definition);
    pass.identity = translation(work.format_ids, work.format_ids);
    Workers threads(work, crew);
    threads.start(workers);
    stitch(work, pass, progress, sink, in_sink);
    return;
  } catch (const std::bad_alloc&) {
    if (in_sink) throw;
  }
  // Memory ran out in the pass. The workers have been stopped and their memory is freed with
  // the chunks; the pass goes on alone from the last piece it handed over.
  highlight_serially(definition, text, end, progress, sink);
}

FileRuns highlight_file(const ksh::Definition& definition, const Text& text, std::uint64_t lines,
                        unsigned jobs, std::size_t bytes_per_thread, const Crew* crew) {
  FileRuns all;
  highlight_file(
      definition, text, lines, jobs,
      [&all](std::size_t, FileRuns& runs, const TextPiece&) {
        all.add_lines(runs, 0, runs.lines());
        return true;
      },
      bytes_per_thread, crew);
  return all;
}

}  // namespace tinct
