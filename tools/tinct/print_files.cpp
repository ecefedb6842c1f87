// SPDX-License-Identifier: MIT
// Each file through the reading, the cache, the engine and the printer, with its frame and the
// reason on standard output when it cannot be printed, so that a reader of standard output
// alone (the viewer) sees that too.
#include "print_files.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "file_printer.hpp"
#include "fork_join.hpp"
#include "visible.hpp"

namespace tinct {
namespace {

// While the engine starts, the highlighting threads build their repositories on every CPU, and
// one thread reads a file of this size in less time than that start-up takes: more threads
// would only take CPUs from them, and a file read ahead on one thread is ready sooner than on
// several.
constexpr std::size_t kReadAheadBytesPerThread = 8 << 20;

std::string_view shown_name(const std::string& path) {
  return path == "-" ? "STDIN" : std::string_view(path);
}

// The report on standard error, and on standard output the frame with the reason as its mark,
// so that a reader of standard output alone (the viewer) sees it too.
scrivel::Result<FileResult> print_unreadable(PrintSession& session, const std::string& path,
                                             std::string_view reason, Output& output) {
  Styles styles = no_styles();
  if (session.colour) {
    const Engine* engine = with_engine(session);
    if (engine == nullptr) return FileResult::Stopped;
    styles = engine->frame_styles();
  }
  report(fmt::format("tinct: {}: {}\n", visible(path), visible(reason)));
  const PrintJob job{.name = shown_name(path),
                     .options = &session.options,
                     .width = session.width,
                     .styles = &styles};
  print_frame(job, fmt::format("<{}>", visible(reason)), output);
  if (auto flushed = flush(output); !flushed) return scrivel::fail(flushed.error());
  return FileResult::Unreadable;
}

// A file that failed for `reason` after its printing began, `before` being the bytes written
// before it: what it has not yet written is dropped, and when nothing of it was written it is
// shown as its frame with the reason, like one that cannot be read; else only reported.
scrivel::Result<FileResult> print_failed(PrintSession& session, const std::string& path,
                                         std::uint64_t before, std::string_view reason,
                                         Output& output) {
  drop_buffer(output);
  if (output.flushed == before) return print_unreadable(session, path, reason, output);
  report(fmt::format("tinct: {}: {}\n", visible(path), visible(reason)));
  return FileResult::Unreadable;
}

// The reason of a file whose cache entry, found sound, read otherwise the second time.
constexpr std::string_view kEntryChanged = "its cache entry changed while it was read";

// How printing a body went: the first write error, or why the file failed on the way.
struct Printed {
  scrivel::Status written;
  std::optional<std::string_view> failed{};
};

// Prints the body of `text` in colour: from the cache when it holds the file, else from the
// engine as its runs become final, each piece also going into a new entry when every line is
// highlighted (an entry of a text that could not be read again whole is not kept). Nothing
// when the engine cannot be had (the run stops).
std::optional<Printed> print_highlighted(PrintSession& session, const Source& source,
                                         const Text& text, const PrintJob& job, Output& output) {
  const std::uint64_t lines = text.lines();
  const std::uint64_t needed = lines_to_highlight(session.options, lines);
  Styles styles;
  PrintJob shown = job;
  shown.jobs = session.jobs;
  std::optional<FilePrinter> printer;
  const auto begin_printing = [&](const Styles& chosen) {
    styles = chosen;
    shown.styles = &styles;
    printer.emplace(shown, output);
  };
  auto slot = cache_slot(session.cache, source, text);
  auto pending =
      slot ? std::make_unique<PendingEntry>(PendingEntry{.slot = std::move(*slot)}) : nullptr;
  if (pending) {
    const EntryPieces pieces{
        .begin = begin_printing,
        .sink = [&](std::size_t first, FileRuns& runs) { return printer->print(first, runs); }};
    const EntryLoad loaded = pending->slot.cache.load(pending->slot.key, lines, pieces);
    if (loaded == EntryLoad::Hit) return Printed{printer->finish()};
    if (loaded == EntryLoad::Broken) return Printed{{}, kEntryChanged};
  }
  const Engine* engine = with_engine(session);
  if (engine == nullptr) return std::nullopt;
  // A run that warned of its theme must warn again next time: it is not kept.
  const bool keep = pending && needed == lines && !engine->warned();
  engine->highlight(
      source.path, text, needed == lines ? UINT64_MAX : needed, session.jobs,
      [&](const Styles& chosen) {
        begin_printing(chosen);
        if (!keep) return;
        pending->styles = chosen;
        if (auto writer = pending->slot.cache.start_entry(pending->slot.key, pending->styles)) {
          pending->writer.emplace(std::move(*writer));
        }
      },
      [&](std::size_t first, FileRuns& runs, const TextPiece& piece) {
        if (pending && pending->writer) pending->writer->add(runs);
        return printer->print(first, runs, piece);
      });
  if (pending && pending->writer && !text.failure()) {
    pending->lines = lines;
    session.pending = std::move(pending);
  }
  return Printed{printer->finish()};
}

// Prints one file and writes it out. A file that cannot be read is reported on standard error
// and printed as its frame with the reason, and one whose text cannot be read again on the way
// (it changed, say) is reported where it stops; the error is a failed write.
scrivel::Result<FileResult> print_one(PrintSession& session, const Source& source,
                                      const scrivel::Result<Text>& read, Output& output) {
  if (!read) return print_unreadable(session, source.path, reason(read.error()), output);
  const Text& text = *read;
  const std::uint64_t before = output.flushed;

  const Styles plain = no_styles();
  const PrintJob job{.name = shown_name(source.path),
                     .text = &text,
                     .options = &session.options,
                     .width = session.width,
                     .styles = &plain};
  if (session.colour) {
    const auto printed = print_highlighted(session, source, text, job, output);
    if (!printed) return FileResult::Stopped;
    if (!printed->written) return scrivel::fail(printed->written.error());
    if (printed->failed) {
      return print_failed(session, source.path, before, *printed->failed, output);
    }
  } else if (auto printed = print_file(job, output); !printed) {
    return scrivel::fail(printed.error());
  }
  if (const auto failed = text.failure()) {
    return print_failed(session, source.path, before, reason(*failed), output);
  }
  // Out before the next file, so a report about that one comes after this file's output.
  if (auto flushed = flush(output); !flushed) return scrivel::fail(flushed.error());
  return FileResult::Printed;
}

}  // namespace

void commit_pending(PrintSession& session) {
  if (!session.pending) return;
  session.pending->writer->commit(session.pending->lines);
  session.pending.reset();
}

const Engine* with_engine(PrintSession& session) {
  if (session.engine) return &*session.engine;
  if (session.stop) return nullptr;
  auto engine = Engine::open(session.choice);
  if (!engine) {
    session.stop = engine.error();
    return nullptr;
  }
  return &session.engine.emplace(std::move(*engine));
}

std::size_t largest_file(const std::vector<Source>& sources) {
  std::uint64_t largest = 0;
  for (const auto& source : sources)
    largest = std::max(largest, regular_file_size(source).value_or(0));
  return static_cast<std::size_t>(largest);
}

ReadAhead read_ahead(const PrintSession& session, const std::vector<Source>& sources) {
  if (sources.empty() || !regular_file_size(sources.front())) return std::nullopt;
  // The reading thread would map its arena while the engine maps its libraries.
  if (address_space_limited()) return std::nullopt;
  try {
    ReadPlan plan = session.read_plan;
    plan.bytes_per_thread = kReadAheadBytesPerThread;
    return std::async(std::launch::async,
                      [source = sources.front(), plan] { return read_text(source, plan); });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

scrivel::Result<FileResult> print_guarded(PrintSession& session, const Source& source,
                                          ReadAhead ahead, Output& output) {
  const std::uint64_t before = output.flushed;
  try {
    const auto read = ahead ? ahead->get() : read_text(source, session.read_plan);
    return print_one(session, source, read, output);
  } catch (const std::bad_alloc&) {
    drop_buffer(output);
  }
  // Out of the handler, so that the exception's own memory is back.
  return print_failed(session, source.path, before, kOutOfMemory, output);
}

}  // namespace tinct
