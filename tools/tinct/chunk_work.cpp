// SPDX-License-Identifier: MIT
// Workers on a file's chunks: each takes the next chunk no one has, highlights it from the state
// after its prefix and notes after which lines its state is that one again, or the state after
// an empty line, which is where the stitching pass can take its runs over; and whether it ends
// in the state the next chunk starts from.
#include "chunk_work.hpp"

#include <KSyntaxHighlighting/Format>

#include <QString>

#include <new>
#include <utility>

#include "scrivel/lines.hpp"

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

bool may_take(const Work& work) {
  return !work.given_up && work.next < work.chunks.size() &&
         work.next <= work.stitching + work.ahead;
}

}  // namespace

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

std::vector<std::int32_t> translation(const FormatIds& worker, const FormatIds& main) {
  std::vector<std::int32_t> table(1, 0);  // id 0 is plain text in both
  for (const auto& [key, id] : worker) {
    if (table.size() <= id) table.resize(id + 1u, kUnknownFormat);
    const auto found = main.find(key);
    table[id] = found == main.end() ? kUnknownFormat : found->second;
  }
  return table;
}

bool take_chunk(Speculation& chunk) {
  const std::lock_guard lock(chunk.mutex);
  return !std::exchange(chunk.taken, true);
}

const TextPiece* chunk_text(const Text& text, Speculation& chunk) {
  std::unique_lock lock(chunk.mutex);
  chunk.finishing.wait(lock, [&chunk] { return !chunk.reading; });
  if (!chunk.read) {
    chunk.reading = true;
    lock.unlock();
    std::optional<scrivel::Result<TextPiece>> piece;
    try {
      piece = text.read(chunk.begin, chunk.end);
    } catch (const std::bad_alloc&) {
      // Left for the next one who needs it to read again.
      lock.lock();
      chunk.reading = false;
      chunk.finishing.notify_all();
      throw;
    }
    lock.lock();
    chunk.reading = false;
    chunk.read = true;
    if (*piece) chunk.text = std::move(**piece);
    chunk.unreadable = !*piece;
    chunk.finishing.notify_all();
  }
  return chunk.unreadable ? nullptr : &chunk.text;
}

// Condition variables are notified under their lock throughout, as helgrind would have it.
void finish_chunk(Speculation& chunk, bool failed) {
  const std::lock_guard lock(chunk.mutex);
  chunk.failed = failed;
  chunk.finished = true;
  chunk.finishing.notify_all();
}

FileRuns spare_runs(Work& work) {
  const std::lock_guard lock(work.mutex);
  if (work.spare.empty()) return {};
  FileRuns runs = std::move(work.spare.back());
  work.spare.pop_back();
  return runs;
}

std::optional<std::size_t> next_chunk(Work& work) {
  std::unique_lock lock(work.mutex);
  work.moved.wait(
      lock, [&work] { return work.given_up || work.next >= work.chunks.size() || may_take(work); });
  if (!may_take(work)) return std::nullopt;
  return work.next++;
}

std::optional<std::size_t> try_next_chunk(Work& work) {
  const std::lock_guard lock(work.mutex);
  if (!may_take(work)) return std::nullopt;
  return work.next++;
}

std::string prefix_of(Work& work, std::size_t k) {
  if (!work.nesting || k == 0 || k >= work.chunks.size()) return {};
  const std::lock_guard lock(work.scan_mutex);
  while (work.scanned < k) {
    const Speculation& chunk = work.chunks[work.scanned];
    const auto piece = work.text->read(chunk.begin, chunk.end);
    // Unreadable, the text fails wherever it is read: the chunks after it keep no prefix.
    if (!piece) return {};
    work.nesting->feed(piece->utf8);
    work.scanned += 1;
    work.chunks[work.scanned].prefix = work.nesting->prefix();
  }
  return work.chunks[k].prefix;
}

Starts starts_of(Work& work, std::size_t k, LineHighlighter& highlighter) {
  Starts starts{.start = highlighter.state_after(prefix_of(work, k)),
                .empty = highlighter.empty_line_state()};
  if (k + 1 < work.chunks.size()) starts.next = highlighter.state_after(prefix_of(work, k + 1));
  return starts;
}

void speculate(const std::vector<std::int32_t>& table, LineHighlighter& highlighter,
               const Starts& starts, Speculation& chunk) {
  highlighter.set_state(starts.start);
  std::vector<Run> translated;
  // A copy of its own, kept while the worker is at the chunk: the pass may be through with the
  // chunk and let its text go before the worker sees that it should stop.
  TextPiece piece;
  {
    const std::lock_guard lock(chunk.mutex);
    piece = chunk.text;
  }
  const std::string_view text = piece.utf8;
  for (std::string_view rest = text; !rest.empty();) {
    translated = highlighter.highlight(scrivel::take_line(rest));
    const std::size_t bytes = text.size() - rest.size();
    for (Run& run : translated) {
      const std::int32_t id = run.format < table.size() ? table[run.format] : kUnknownFormat;
      if (id == kUnknownFormat) return finish_chunk(chunk, true);
      run.format = static_cast<std::uint16_t>(id);
    }
    const ksh::State& state = highlighter.state();
    const Known known = state == starts.start   ? Known::Start
                        : state == starts.empty ? Known::Empty
                                                : Known::None;
    const bool last = rest.empty();
    const std::lock_guard lock(chunk.mutex);
    if (chunk.stop) break;
    chunk.runs.add_line(translated);
    chunk.known_after.push_back(known);
    chunk.done += 1;
    if (known != Known::None) {
      chunk.known_lines = chunk.done;
      chunk.known_bytes = bytes;
      chunk.known = known;
    }
    if (last && starts.next) chunk.ends_at_next = state == *starts.next;
  }
  finish_chunk(chunk, false);
}

void work_on(ksh::Repository& repository, Work& work) {
  Speculation* chunk = nullptr;
  try {
    const auto definition = repository.definitionForName(QString::fromStdString(work.definition));
    const auto table = translation(format_ids(definition), work.format_ids);
    LineHighlighter highlighter(definition);
    while (const auto k = next_chunk(work)) {
      chunk = &work.chunks[*k];
      if (!take_chunk(*chunk)) continue;
      FileRuns room = spare_runs(work);
      {
        const std::lock_guard lock(chunk->mutex);
        chunk->runs = std::move(room);
      }
      if (!definition.isValid() || chunk_text(*work.text, *chunk) == nullptr) {
        finish_chunk(*chunk, true);
      } else {
        speculate(table, highlighter, starts_of(work, *k, highlighter), *chunk);
      }
      chunk = nullptr;
    }
  } catch (const std::bad_alloc&) {
    if (chunk != nullptr) finish_chunk(*chunk, true);
  }
}

void work_on(Work& work) {
  try {
    ksh::Repository repository;
    work_on(repository, work);
  } catch (const std::bad_alloc&) {
  }
}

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

}  // namespace tinct
