// SPDX-License-Identifier: MIT
// Splits a file into chunks that are highlighted at once, each from a guessed start, and
// stitches them in order into the runs that one pass from the top gives, handing each chunk's
// runs on as soon as they are final.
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

#include <QThread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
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

// Text a chunk holds at most. The runs of every chunk in flight are held until the pass is
// through it, and they take about four bytes for each byte of C, so this bounds the memory of
// a file of any size. Smaller chunks cost the pass more meetings, a few lines each in most
// languages.
constexpr std::size_t kMaxChunkBytes = 256 << 10;
constexpr std::size_t kChunksPerThread = 4;
// Chunks whose worker's lines could not be used before the pass goes on alone: in deeply
// nested JSON, XML or JavaScript the states meet only where the nesting closes.
constexpr std::size_t kMissesToGiveUp = 3;
// The stitching pass guesses chunks of its own while it waits only with this many helpers or
// fewer. On the 5 MB C input (15 cores): 2 jobs 198 ms with guesses against 322 without, 5 jobs
// 123 against 133, 8 jobs 124 against 100, 15 jobs 86 against 71.
constexpr std::size_t kMostHelpersToGuessFor = 5;

// One chunk highlighted from the empty-line state by its worker, read by the stitching pass.
// The worker appends to `runs` and `empty_after` and then counts the line in `done`, under the
// mutex; `runs` is read only once `finished` is set. A mutex and a condition variable, rather
// than atomics, so that race detectors (helgrind, DRD) see every hand-over.
struct Speculation {
  std::string_view text;  // whole lines of the file
  FileRuns runs;
  std::vector<std::uint8_t> empty_after;  // [i]: the state after the chunk's line i is the start
  std::size_t empty_lines = 0;  // the lines up to the last one after which the state is the start
  std::size_t empty_bytes = 0;  // and their bytes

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

// What every worker reads: the chunks and the main repository's format ids; and how far the
// stitching pass has come.
struct Work {
  std::string definition;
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

FileRuns spare_runs(Work& work) {
  const std::lock_guard lock(work.mutex);
  if (work.spare.empty()) return {};
  FileRuns runs = std::move(work.spare.back());
  work.spare.pop_back();
  return runs;
}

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

void speculate(const std::vector<std::int32_t>& table, LineHighlighter& highlighter,
               const ksh::State& start, Speculation& chunk) {
  highlighter.set_state(start);
  std::vector<Run> translated;
  for (std::string_view rest = chunk.text; !rest.empty();) {
    translated = highlighter.highlight(scrivel::take_line(rest));
    const std::size_t bytes = chunk.text.size() - rest.size();
    for (Run& run : translated) {
      const std::int32_t id = run.format < table.size() ? table[run.format] : kUnknownFormat;
      if (id == kUnknownFormat) return finish(chunk, true);
      run.format = static_cast<std::uint16_t>(id);
    }
    const bool empty = highlighter.state() == start;
    const std::lock_guard lock(chunk.mutex);
    if (chunk.stop) break;
    chunk.runs.add_line(translated);
    chunk.empty_after.push_back(empty);
    chunk.done += 1;
    if (empty) {
      chunk.empty_lines = chunk.done;
      chunk.empty_bytes = bytes;
    }
  }
  finish(chunk, false);
}

// A worker with its repository: chunks in order, each one no one has taken yet. Memory
// running out ends the worker's part in the file: the chunk it was at counts as failed, and
// the stitching pass highlights whatever no one else does.
void work_on(ksh::Repository& repository, Work& work) {
  Speculation* chunk = nullptr;
  try {
    const auto definition = repository.definitionForName(QString::fromStdString(work.definition));
    const auto table = translation(format_ids(definition), work.format_ids);
    LineHighlighter highlighter(definition);
    const ksh::State start = highlighter.empty_line_state();
    while (const auto k = next_chunk(work)) {
      chunk = &work.chunks[*k];
      if (!take(*chunk)) continue;
      FileRuns room = spare_runs(work);
      {
        const std::lock_guard lock(chunk->mutex);
        chunk->runs = std::move(room);
      }
      if (!definition.isValid()) {
        finish(*chunk, true);
      } else {
        speculate(table, highlighter, start, *chunk);
      }
      chunk = nullptr;
    }
  } catch (const std::bad_alloc&) {
    if (chunk != nullptr) finish(*chunk, true);
  }
}

// A worker started for one file: a repository of its own, then the file's chunks.
void work_on(Work& work) {
  try {
    ksh::Repository repository;
    work_on(repository, work);
  } catch (const std::bad_alloc&) {
  }
}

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

// A worker's stack. The default is what `ulimit -s` says (8 MiB, usually), reserved for every
// thread, which counts against an address-space limit (ulimit -v). Highlighting does not
// recurse deeply: PCRE2 keeps its backtracking on the heap and Qt's JIT stack is a heap block.
// Workers were measured to touch 28 KiB of stack, with the JIT and without.
constexpr std::size_t kWorkerStack = 256 << 10;
// What else a worker costs in address space: glibc reserves 64 MiB for each thread's malloc
// arena, and the repository, the chunks it holds and the JIT stack take a few more.
constexpr std::size_t kWorkerAddressSpace = kWorkerStack + (64 << 20) + (16 << 20);
// Room kept for the stitching pass and the output under an address-space limit.
constexpr std::size_t kPassAddressSpace = 64 << 20;

// How many of `wanted` workers the address space has room for. Without a limit that is all of
// them: only what they touch counts then, and that is bounded by the chunks in flight.
std::size_t workers_with_room(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  std::size_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages == 0) return 0;  // the size in use cannot be known: no risk taken
  const std::size_t used = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t cap = static_cast<std::size_t>(limit.rlim_cur);
  if (used + kPassAddressSpace >= cap) return 0;
  return std::min(wanted, (cap - used - kPassAddressSpace) / kWorkerAddressSpace);
}

// Starts up to `count` threads running `body(argument)`, with workers' stacks; fewer when the
// system has no more threads to give.
std::vector<pthread_t> start_threads(std::size_t count, void* (*body)(void*), void* argument) {
  std::vector<pthread_t> threads;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return threads;
  ::pthread_attr_setstacksize(&attributes, kWorkerStack);
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, body, argument) != 0) break;
    threads.push_back(thread);
  }
  ::pthread_attr_destroy(&attributes);
  return threads;
}

void* run_worker(void* work) {
  work_on(*static_cast<Work*>(work));
  return nullptr;
}

}  // namespace

// What the crew's threads share: the file being worked on, if any, and its free seats.
struct CrewState {
  std::mutex mutex;
  std::condition_variable posted;  // a file came, or the crew is stopping
  std::condition_variable left;    // a thread is through with its file
  Work* work = nullptr;
  std::uint64_t serial = 0;  // counts the files posted
  std::size_t seats = 0;     // threads the file may still take
  std::size_t aboard = 0;    // threads at the file
  std::string primed;        // the definition the next file is likely to need
  std::uint64_t primings = 0;
  bool stop = false;
  std::vector<pthread_t> threads;
};

namespace {

// Loads the definition `name` and those it includes into `repository`, ready for a file.
void load_definition(ksh::Repository& repository, const std::string& name) {
  const auto definition = repository.definitionForName(QString::fromStdString(name));
  if (definition.isValid()) format_ids(definition);
}

// A crew's thread: its repository first, then every file it finds a seat at, each once, and
// every definition it is told of ahead of the file.
void serve(CrewState& crew) {
  std::optional<ksh::Repository> repository;
  try {
    repository.emplace();
  } catch (const std::bad_alloc&) {
    return;  // one helper fewer: the pass does what no one takes
  }
  std::uint64_t seen = 0, primed = 0;
  for (;;) {
    Work* work = nullptr;
    std::string definition;
    {
      std::unique_lock lock(crew.mutex);
      crew.posted.wait(lock, [&crew, seen, primed] {
        return crew.stop || (crew.work != nullptr && crew.serial != seen && crew.seats > 0) ||
               crew.primings != primed;
      });
      if (crew.stop) return;
      if (crew.work != nullptr && crew.serial != seen && crew.seats > 0) {
        seen = crew.serial;
        crew.seats -= 1;
        crew.aboard += 1;
        work = crew.work;
      } else {
        primed = crew.primings;
        definition = crew.primed;
      }
    }
    if (work == nullptr) {
      try {
        load_definition(*repository, definition);
      } catch (const std::bad_alloc&) {
        // Loaded when the file comes, or not at all.
      }
      continue;
    }
    work_on(*repository, *work);
    const std::lock_guard lock(crew.mutex);
    crew.aboard -= 1;
    crew.left.notify_all();
  }
}

void* run_crew_member(void* crew) {
  serve(*static_cast<CrewState*>(crew));
  return nullptr;
}

// The workers of one file, stopped when it goes, however the pass ends: threads of its own,
// joined then, or seats in a crew, whose threads are waited for until they leave the file.
class Workers {
 public:
  Workers(Work& work, const Crew* crew) : work_(work), crew_(crew) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    give_up(work_, 0);
    for (const pthread_t thread : threads_) ::pthread_join(thread, nullptr);
    if (crew_ == nullptr) return;
    CrewState& crew = crew_->state();
    std::unique_lock lock(crew.mutex);
    crew.work = nullptr;
    crew.seats = 0;
    crew.left.wait(lock, [&crew] { return crew.aboard == 0; });
  }

  void start(std::size_t count) {
    if (crew_ == nullptr) {
      threads_ = start_threads(count, run_worker, &work_);
      return;
    }
    CrewState& crew = crew_->state();
    const std::lock_guard lock(crew.mutex);
    crew.work = &work_;
    crew.serial += 1;
    crew.seats = count;
    crew.posted.notify_all();
  }

 private:
  Work& work_;
  const Crew* crew_;
  std::vector<pthread_t> threads_;
};

enum class Meeting : std::uint8_t { Adopted, NotHere, Never };

// The stitching pass is at the chunk's line `at`, in the empty-line state. When the worker
// was in that state too before the same line, its runs from there on are exact: they are
// taken up to the last line after which the worker was in that state again, so the pass can
// go on from there in a state it knows. Sets `at` and `bytes` past the lines taken. The pass
// only waits for a worker that is past `at` already, so it is never slower than highlighting
// alone.
Meeting meet(Speculation& chunk, std::size_t& at, std::size_t& bytes, FileRuns& out) {
  std::unique_lock lock(chunk.mutex);
  if (chunk.done <= at) return chunk.finished ? Meeting::Never : Meeting::NotHere;
  if (at > 0 && chunk.empty_after[at - 1] == 0) return Meeting::NotHere;
  chunk.finishing.wait(lock, [&chunk] { return chunk.finished; });
  if (chunk.failed) return Meeting::Never;
  if (chunk.empty_lines <= at) return Meeting::Never;
  out.add_lines(chunk.runs, at, chunk.empty_lines);
  at = chunk.empty_lines;
  bytes = chunk.empty_bytes;
  return Meeting::Adopted;
}

// How far the runs have been handed over: the lines and bytes of text, and the true state
// after them, from which a pass alone can go on.
struct Progress {
  std::size_t lines = 0;
  std::size_t bytes = 0;
  ksh::State state;
};

// Highlights `text` alone from `progress` on, handing its runs over in pieces of about a chunk.
void highlight_serially(const ksh::Definition& definition, std::string_view text,
                        const Progress& progress, RunsSink& sink) {
  LineHighlighter highlighter(definition);
  highlighter.set_state(progress.state);
  FileRuns piece;
  std::size_t first = progress.lines, bytes = 0;
  for (std::string_view rest = text.substr(progress.bytes); !rest.empty();) {
    const std::size_t before = rest.size();
    piece.add_line(highlighter.highlight(scrivel::take_line(rest)));
    bytes += before - rest.size();
    if (bytes >= kMaxChunkBytes || rest.empty()) {
      const std::size_t lines = piece.lines();
      if (!sink(first, piece)) return;
      first += lines;
      bytes = 0;
      piece.runs.clear();
      piece.starts.clear();
    }
  }
}

// The pass from the top's own highlighters: `truth` carries the true state from line to line,
// `guess` guesses chunks further on while the one the pass is at is still being guessed.
struct Pass {
  explicit Pass(const ksh::Definition& definition)
      : truth(definition), guess(definition), start(guess.empty_line_state()) {}
  LineHighlighter truth;
  LineHighlighter guess;
  ksh::State start;
  std::vector<std::int32_t> identity;
  std::size_t met = 0, missed = 0;
};

// The final runs of chunk `k`, into `out`: taken from whoever guessed them where it can,
// highlighted by the pass itself where it cannot, or where no one has taken the chunk.
void stitch_chunk(Work& work, std::size_t k, Pass& pass, FileRuns& out) {
  Speculation& chunk = work.chunks[k];
  {
    const std::lock_guard lock(work.mutex);
    work.stitching = k;
    work.moved.notify_all();
  }
  const bool speculated = !take(chunk);
  // Only once a chunk has met is guessing worth the pass's time: in a file whose chunks never
  // meet (nested JSON, say), each guess would be a chunk highlighted twice on its path.
  // And only with few helpers: a guess holds the pass for a whole chunk, and with many helpers
  // waiting for the pass to move on that costs more than the chunk the pass guesses.
  while (speculated && pass.met > 0 && work.helpers <= kMostHelpersToGuessFor) {
    {
      const std::lock_guard lock(chunk.mutex);
      if (chunk.finished) break;
    }
    const auto other = try_next_chunk(work);
    if (!other) break;  // nothing to guess: wait for this chunk in meet()
    if (take(work.chunks[*other])) {
      Speculation& ahead = work.chunks[*other];
      FileRuns room = spare_runs(work);
      {
        const std::lock_guard lock(ahead.mutex);
        ahead.runs = std::move(room);
      }
      speculate(pass.identity, pass.guess, pass.start, ahead);
    }
  }
  out.runs.clear();
  out.starts.clear();
  bool open = speculated, adopted = false;
  for (std::size_t at = 0, bytes = 0; bytes < chunk.text.size();) {
    if (open && pass.truth.state() == pass.start) {
      const Meeting meeting = meet(chunk, at, bytes, out);
      if (meeting != Meeting::NotHere) open = false;
      if (meeting == Meeting::Adopted) {
        pass.truth.set_state(pass.start);
        adopted = true;
        continue;
      }
    }
    std::string_view rest = chunk.text.substr(bytes);
    out.add_line(pass.truth.highlight(scrivel::take_line(rest)));
    bytes = chunk.text.size() - rest.size();
    ++at;
  }
  FileRuns used;
  {
    // The chunk's runs go now; its worker, if it is still at it, stops at its next line.
    const std::lock_guard lock(chunk.mutex);
    chunk.stop = true;
    used = std::move(chunk.runs);
    chunk.runs = FileRuns{};
    std::vector<std::uint8_t>().swap(chunk.empty_after);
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

// The stitching pass over every chunk, handing each one's runs to `sink` once final.
void stitch(Work& work, Pass& pass, Progress& progress, RunsSink& sink, bool& in_sink) {
  FileRuns runs;
  for (std::size_t k = 0; k < work.chunks.size(); ++k) {
    stitch_chunk(work, k, pass, runs);
    const std::size_t lines = runs.lines();
    in_sink = true;
    if (!sink(progress.lines, runs)) return;
    in_sink = false;
    progress.lines += lines;
    progress.bytes += work.chunks[k].text.size();
    progress.state = pass.truth.state();
  }
}

// Chunk texts: `count` chunks of about the same number of bytes, cut after a line feed.
std::vector<std::string_view> chunk_texts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> chunks;
  std::size_t begin = 0;
  for (std::size_t k = 1; k <= count && begin < text.size(); ++k) {
    std::size_t end = text.size();
    if (k < count) {
      const std::size_t feed = text.find('\n', std::max(begin, text.size() / count * k));
      if (feed != std::string_view::npos) end = feed + 1;
    }
    chunks.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return chunks;
}

// The first `lines` lines of `text`, with their line ends.
std::string_view head_lines(std::string_view text, std::uint64_t lines) {
  std::size_t end = 0;
  for (std::uint64_t i = 0; i < lines && end < text.size(); ++i) {
    const std::size_t feed = text.find('\n', end);
    end = feed == std::string_view::npos ? text.size() : feed + 1;
  }
  return text.substr(0, end);
}

}  // namespace

// Measured on the 0.5 MB header cut to size, tinct's wall time without a helper against with
// one or two: on 15 CPUs 64 KB 45 against 43 ms, 128 KB 55 against 44; on 2 CPUs (--jobs=2)
// 64 KB 33 against 39, 128 KB 41 against 48, 256 KB 91 against 78.
std::size_t helpers_for(std::size_t bytes, unsigned jobs, std::size_t bytes_per_thread) {
  bytes_per_thread = std::max<std::size_t>(bytes_per_thread, 1);
  const std::size_t first = available_cpus() > 2 ? bytes_per_thread / 2 : 2 * bytes_per_thread;
  if (jobs <= 1 || bytes == 0 || bytes < first) return 0;
  return std::clamp<std::size_t>(bytes / bytes_per_thread, 1, jobs - 1);
}

Crew::Crew(std::size_t threads) : state_(std::make_unique<CrewState>()) {
  // Qt 5 takes the first thread that asks for its thread data for the application's main
  // thread, and clears that at the thread's end: this one asks before any helper can.
  QThread::currentThread();
  // Default formats and themes share data set up on first use; set up here, before the
  // helpers, it is there for all of them without a race detector taking the set-up for one.
  {
    const ksh::Format format;
    const ksh::Theme theme;
    const ksh::State state;
  }
  state_->threads = start_threads(workers_with_room(threads), run_crew_member, state_.get());
}

Crew::~Crew() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->posted.notify_all();
  }
  for (const pthread_t thread : state_->threads) ::pthread_join(thread, nullptr);
}

std::size_t Crew::size() const {
  return state_->threads.size();
}

void Crew::prime(const ksh::Definition& definition) const {
  if (!definition.isValid() || state_->threads.empty()) return;
  std::string name = definition.name().toStdString();
  const std::lock_guard lock(state_->mutex);
  state_->primed = std::move(name);
  state_->primings += 1;
  state_->posted.notify_all();
}

void highlight_file(const ksh::Definition& definition, std::string_view text, std::uint64_t lines,
                    unsigned jobs, RunsSink sink, std::size_t bytes_per_thread, const Crew* crew) {
  const std::string_view body = lines == UINT64_MAX ? text : head_lines(text, lines);
  const std::size_t wanted = helpers_for(body.size(), jobs, bytes_per_thread);
  // A crew without threads (none were wanted for the files it was started for) leaves them to
  // be started here.
  if (crew != nullptr && crew->size() == 0) crew = nullptr;
  const std::size_t workers = !definition.isValid() ? 0
                              : crew != nullptr     ? std::min(wanted, crew->size())
                                                    : workers_with_room(wanted);
  Progress progress;
  if (workers == 0) return highlight_serially(definition, body, progress, sink);

  bool in_sink = false;
  try {
    Work work;
    // Several chunks a thread, so that one slow chunk or one late worker holds no one up.
    const std::size_t count = std::max((workers + 1) * kChunksPerThread,
                                       (body.size() + kMaxChunkBytes - 1) / kMaxChunkBytes);
    const auto texts = chunk_texts(body, count);
    work.chunks = std::vector<Speculation>(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) work.chunks[k].text = texts[k];
    work.format_ids = format_ids(definition);
    work.definition = definition.name().toStdString();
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
  highlight_serially(definition, body, progress, sink);
}

FileRuns highlight_file(const ksh::Definition& definition, std::string_view text,
                        std::uint64_t lines, unsigned jobs, std::size_t bytes_per_thread,
                        const Crew* crew) {
  FileRuns all;
  highlight_file(
      definition, text, lines, jobs,
      [&all](std::size_t, FileRuns& runs) {
        all.add_lines(runs, 0, runs.lines());
        return true;
      },
      bytes_per_thread, crew);
  return all;
}

}  // namespace tinct
