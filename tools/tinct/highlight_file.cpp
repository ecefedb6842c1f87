// SPDX-License-Identifier: MIT
// Splits a file into chunks that are highlighted at once, each from a guessed start, and
// stitches them in order into the runs that one pass from the top gives.
//
// Each worker has a Repository of its own. KSyntaxHighlighting shares a loaded definition's
// rules between everyone who uses it, and a regular-expression rule finishes its set-up on its
// first match (RegExpr::doMatch calls resolve(), which may change the pattern's options): two
// threads on one Definition would write to the same rule. States of two repositories never
// compare equal, so a worker starts its chunk from the state after an empty line and notes the
// lines after which its state is that one again; the pass from the top takes a worker's lines
// from a line before which both are at that state, since from there on both see the same.
#include "highlight_file.hpp"

#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <sched.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scrivel/lines.hpp"

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

// Format ids by definition and format name: ids are given out as a repository loads
// definitions, so a worker's ids are translated into those of the main repository.
using FormatIds = std::unordered_map<std::string, std::uint16_t>;

FormatIds format_ids(const ksh::Definition& definition) {
  FormatIds ids;
  const auto add = [&ids](const ksh::Definition& from) {
    const std::string prefix = from.name().toStdString() + '\n';
    for (const auto& format : from.formats()) {
      ids.emplace(prefix + format.name().toStdString(), format.id());
    }
  };
  add(definition);
  for (const auto& included : definition.includedDefinitions()) add(included);
  return ids;
}

constexpr std::int32_t kUnknownFormat = -1;

// Worker id -> main id; kUnknownFormat where the main repository has no such format.
std::vector<std::int32_t> translation(const FormatIds& worker, const FormatIds& main) {
  std::vector<std::int32_t> table(1, 0);  // id 0 is plain text in both
  for (const auto& [key, id] : worker) {
    if (table.size() <= id) table.resize(id + 1u, kUnknownFormat);
    const auto found = main.find(key);
    table[id] = found == main.end() ? kUnknownFormat : found->second;
  }
  return table;
}

// One chunk highlighted from the empty-line state by its worker, read by the stitching pass.
// The worker appends to `runs` and `empty_after` and then counts the line in `done`, under the
// mutex; `runs` is read only once `finished` is set. A mutex and a condition variable, rather
// than atomics, so that race detectors (helgrind, DRD) see every hand-over.
struct Speculation {
  std::size_t first = 0;
  std::size_t end = 0;
  FileRuns runs;
  std::vector<std::uint8_t> empty_after;  // [i]: the state after line first + i is the start
  std::optional<std::size_t> last_empty;  // set by the stitching pass once finished

  std::mutex mutex;
  std::condition_variable finishing;
  bool taken = false;     // by a worker, or by the stitching pass
  std::size_t done = 0;   // lines finished
  bool failed = false;    // its runs cannot be used
  bool finished = false;  // the worker is done with `runs`
  bool stop = false;      // asked by the stitching pass
};

// Takes a chunk no one has taken yet; false when someone has.
bool take(Speculation& chunk) {
  const std::lock_guard lock(chunk.mutex);
  return !std::exchange(chunk.taken, true);
}

// Condition variables are notified under their lock throughout, as helgrind would have it.
void finish(Speculation& chunk, bool failed) {
  const std::lock_guard lock(chunk.mutex);
  chunk.failed = failed;
  chunk.finished = true;
  chunk.finishing.notify_all();
}

// What every worker reads: the lines, the chunks and the main repository's format ids; and
// how far the stitching pass has come.
struct Work {
  std::string definition;
  FormatIds format_ids;
  std::vector<std::string_view> lines;
  std::vector<Speculation> chunks;
  std::size_t ahead = 0;  // how many chunks past the stitching pass's one may be taken

  std::mutex mutex;
  std::condition_variable moved;
  std::size_t next = 1;       // the next chunk to take; chunk 0 is the stitching pass's own
  std::size_t stitching = 0;  // the chunk the stitching pass is in
  bool given_up = false;      // chunks do not meet in this file: the pass goes on alone
};

bool may_take(const Work& work) {
  return !work.given_up && work.next < work.chunks.size() &&
         work.next <= work.stitching + work.ahead;
}

// The next chunk for a worker, once the stitching pass is near enough; none when there is no
// more work. Keeping close bounds the runs held in chunks that are not stitched yet.
std::optional<std::size_t> next_chunk(Work& work) {
  std::unique_lock lock(work.mutex);
  work.moved.wait(
      lock, [&work] { return work.given_up || work.next >= work.chunks.size() || may_take(work); });
  if (!may_take(work)) return std::nullopt;
  return work.next++;
}

// The same for the stitching pass, which does not wait for one.
std::optional<std::size_t> try_next_chunk(Work& work) {
  const std::lock_guard lock(work.mutex);
  if (!may_take(work)) return std::nullopt;
  return work.next++;
}

void speculate(const std::vector<std::string_view>& lines, const std::vector<std::int32_t>& table,
               LineHighlighter& highlighter, const ksh::State& start, Speculation& chunk) {
  highlighter.set_state(start);
  std::vector<Run> translated;
  for (std::size_t i = chunk.first; i < chunk.end; ++i) {
    translated = highlighter.highlight(lines[i]);
    for (Run& run : translated) {
      const std::int32_t id = run.format < table.size() ? table[run.format] : kUnknownFormat;
      if (id == kUnknownFormat) return finish(chunk, true);
      run.format = static_cast<std::uint16_t>(id);
    }
    const bool empty = highlighter.state() == start;
    const std::lock_guard lock(chunk.mutex);
    if (chunk.stop) break;
    chunk.runs.add_line(translated);
    chunk.empty_after[i - chunk.first] = empty;
    chunk.done = i - chunk.first + 1;
  }
  finish(chunk, false);
}

// A worker: a repository of its own, then chunks in order, each one no one has taken yet.
// Memory running out ends the worker: the chunk it was at counts as failed, and the stitching
// pass highlights whatever no one else does.
void work_on(Work& work) {
  Speculation* chunk = nullptr;
  try {
    ksh::Repository repository;
    const auto definition = repository.definitionForName(QString::fromStdString(work.definition));
    const auto table = translation(format_ids(definition), work.format_ids);
    LineHighlighter highlighter(definition);
    const ksh::State start = highlighter.empty_line_state();
    while (const auto k = next_chunk(work)) {
      chunk = &work.chunks[*k];
      if (!take(*chunk)) continue;
      if (!definition.isValid()) {
        finish(*chunk, true);
      } else {
        speculate(work.lines, table, highlighter, start, *chunk);
      }
      chunk = nullptr;
    }
  } catch (const std::bad_alloc&) {
    if (chunk != nullptr) finish(*chunk, true);
  }
}

enum class Meeting : std::uint8_t { Adopted, NotHere, Never };

// The stitching pass is at line `line` of the chunk, in the empty-line state. When the worker
// was in that state too before the same line, its runs from there on are exact: they are
// taken up to the last line after which the worker was in that state again, so the pass can
// go on from there in a state it knows. Sets `line` past the lines taken. The pass only waits
// for a worker that is past `line` already, so it is never slower than highlighting alone.
Meeting meet(Speculation& chunk, std::size_t& line, FileRuns& out) {
  const std::size_t at = line - chunk.first;
  std::unique_lock lock(chunk.mutex);
  if (chunk.done <= at) return chunk.finished ? Meeting::Never : Meeting::NotHere;
  if (at > 0 && chunk.empty_after[at - 1] == 0) return Meeting::NotHere;
  chunk.finishing.wait(lock, [&chunk] { return chunk.finished; });
  if (chunk.failed) return Meeting::Never;
  if (!chunk.last_empty) {
    chunk.last_empty = SIZE_MAX;
    for (std::size_t i = chunk.done; i-- > 0;) {
      if (chunk.empty_after[i] != 0) {
        chunk.last_empty = i;
        break;
      }
    }
  }
  if (*chunk.last_empty == SIZE_MAX || *chunk.last_empty < at) return Meeting::Never;
  out.add_lines(chunk.runs, at, *chunk.last_empty + 1);
  line = chunk.first + *chunk.last_empty + 1;
  return Meeting::Adopted;
}

FileRuns highlight_serially(const ksh::Definition& definition,
                            const std::vector<std::string_view>& lines) {
  LineHighlighter highlighter(definition);
  FileRuns out;
  out.reserve(lines.size(), 0);
  for (const auto line : lines) out.add_line(highlighter.highlight(line));
  return out;
}

constexpr std::size_t kChunksPerThread = 4;
// Chunks whose worker's lines could not be used before the pass goes on alone: in deeply
// nested JSON, XML or JavaScript the states meet only where the nesting closes.
constexpr std::size_t kMissesToGiveUp = 3;

// Stops the workers: they take no more chunks and leave those they are in at the next line.
void give_up(Work& work, std::size_t from) {
  {
    const std::lock_guard lock(work.mutex);
    if (work.given_up) return;
    work.given_up = true;
    work.moved.notify_all();
  }
  for (std::size_t k = from; k < work.chunks.size(); ++k) {
    const std::lock_guard lock(work.chunks[k].mutex);
    work.chunks[k].stop = true;
  }
}

// Room for the runs of all `lines`, guessed from the first `done`, so that the list is not
// copied over and over as it grows.
void reserve_runs(FileRuns& out, std::size_t done, std::size_t lines) {
  if (done == 0) return;
  out.reserve(lines, out.runs.size() * lines / done + out.runs.size() / 8);
}

// Chunk boundaries: `count` chunks of about the same number of bytes.
std::vector<std::size_t> chunk_starts(const std::vector<std::string_view>& lines, std::size_t bytes,
                                      std::size_t count) {
  std::vector<std::size_t> starts = {0};
  std::size_t seen = 0;
  for (std::size_t i = 0; i < lines.size() && starts.size() < count; ++i) {
    seen += lines[i].size() + 1;
    if (seen * count >= bytes * starts.size() && i + 1 < lines.size()) starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace

unsigned available_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

FileRuns highlight_file(const ksh::Definition& definition, std::string_view text,
                        std::uint64_t lines, unsigned jobs, std::size_t bytes_per_thread) {
  Work work;
  std::size_t bytes = 0;
  scrivel::for_each_line(text, [&](std::string_view line) {
    if (work.lines.size() == lines) return;
    work.lines.push_back(line);
    bytes += line.size() + 1;
  });
  const std::size_t workers =
      std::min<std::size_t>(jobs - 1, bytes / std::max<std::size_t>(bytes_per_thread, 1));
  if (workers == 0 || !definition.isValid()) return highlight_serially(definition, work.lines);

  // Several chunks a thread, so that one slow chunk or one late worker holds no one up.
  const auto starts = chunk_starts(work.lines, bytes, (workers + 1) * kChunksPerThread);
  work.chunks = std::vector<Speculation>(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    Speculation& chunk = work.chunks[k];
    chunk.first = starts[k];
    chunk.end = k + 1 < starts.size() ? starts[k + 1] : work.lines.size();
    chunk.empty_after.resize(chunk.end - chunk.first);
  }
  work.format_ids = format_ids(definition);
  work.definition = definition.name().toStdString();
  work.ahead = workers + 2;
  std::vector<std::jthread> threads;
  // Should the pass stop on an exception, the workers must stop too before they are joined.
  const struct StopWorkers {
    Work& work;
    ~StopWorkers() { give_up(work, 0); }
  } stop_workers{work};
  try {
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work_on, std::ref(work));
  } catch (const std::system_error&) {
    // No more threads to be had: those made, and the pass itself, do the work.
  }

  // The pass from the top: it takes a chunk's lines from whoever guessed them where it can,
  // and highlights itself where it cannot, or where no one has taken the chunk. While the
  // chunk it is at is still being guessed, it guesses one further on itself, with its own
  // repository, which no other thread touches.
  LineHighlighter truth(definition), guess(definition);
  const ksh::State start = guess.empty_line_state();
  const auto identity = translation(work.format_ids, work.format_ids);
  FileRuns out;
  out.reserve(work.lines.size(), 0);
  std::size_t line = 0, met = 0, missed = 0;
  for (std::size_t k = 0; k < work.chunks.size(); ++k) {
    Speculation& chunk = work.chunks[k];
    {
      const std::lock_guard lock(work.mutex);
      work.stitching = k;
      work.moved.notify_all();
    }
    const bool speculated = !take(chunk);
    while (speculated) {
      {
        const std::lock_guard lock(chunk.mutex);
        if (chunk.finished) break;
      }
      const auto other = try_next_chunk(work);
      if (!other) break;  // nothing to guess: wait for this chunk in meet()
      if (take(work.chunks[*other])) {
        speculate(work.lines, identity, guess, start, work.chunks[*other]);
      }
    }
    bool open = speculated, adopted = false;
    while (line < chunk.end) {
      if (open && truth.state() == start) {
        const Meeting meeting = meet(chunk, line, out);
        if (meeting == Meeting::Adopted) truth.set_state(start);
        if (meeting != Meeting::NotHere) open = false;
        if (meeting == Meeting::Adopted) {
          adopted = true;
          continue;
        }
      }
      out.add_line(truth.highlight(work.lines[line]));
      ++line;
    }
    if (k == 0) reserve_runs(out, line, work.lines.size());
    {
      // The chunk's runs go now; its worker, if it is still at it, stops at its next line.
      const std::lock_guard lock(chunk.mutex);
      chunk.stop = true;
      chunk.runs = FileRuns{};
      if (speculated) (adopted ? met : missed) += 1;
    }
    if (missed >= kMissesToGiveUp && missed > met) give_up(work, k + 1);
  }
  return out;
}

}  // namespace tinct
