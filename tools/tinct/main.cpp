// SPDX-License-Identifier: MIT
// tinct: prints files with syntax highlighting, line numbers and a frame, safe on any input.
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdlib>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cache_policy.hpp"
#include "colours.hpp"
#include "copy_source.hpp"
#include "engine_loader.hpp"
#include "file_printer.hpp"
#include "options.hpp"
#include "output.hpp"
#include "read_text.hpp"
#include "scrivel/base/terminal_size.hpp"
#include "text.hpp"
#include "visible.hpp"

namespace {

using tinct::When;

constexpr int kFailed = 1;  // a file could not be read, or the output not written
constexpr int kUsageError = 2;
constexpr std::uint16_t kDefaultWidth = 80;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

int usage_error(std::string_view message) {
  tinct::report(fmt::format("tinct: {}\n", message));
  return kUsageError;
}

std::optional<std::uint16_t> columns_of(const scrivel::Result<winsize>& size) {
  if (size && size->ws_col > 0) return size->ws_col;
  return std::nullopt;
}

// The width of standard output's terminal, else COLUMNS, else the width of the controlling
// terminal (through a pipe to a pager, say), else 80. bash sets COLUMNS without exporting it,
// so it comes before the controlling terminal only when someone exported it on purpose.
std::uint16_t default_width() {
  if (const auto columns = columns_of(scrivel::window_size(STDOUT_FILENO))) return *columns;
  if (const auto columns = scrivel::count_from_environment("COLUMNS")) return *columns;
  if (const auto columns = columns_of(scrivel::controlling_window_size())) return *columns;
  return kDefaultWidth;
}

bool colour_wanted(When when) {
  if (when != When::Auto) return when == When::Always;
  return ::isatty(STDOUT_FILENO) == 1 && !environment("NO_COLOR");
}

bool decorations_wanted(When when) {
  if (when != When::Auto) return when == When::Always;
  return ::isatty(STDOUT_FILENO) == 1;
}

tinct::ColorDepth colour_depth() {
  const auto colorterm = environment("COLORTERM");
  const bool truecolor = colorterm && (*colorterm == "truecolor" || *colorterm == "24bit");
  return truecolor ? tinct::ColorDepth::TrueColor : tinct::ColorDepth::Palette256;
}

// Everything that holds for all files of one run.
struct Session {
  const tinct::Options& options;
  bool colour = false;
  tinct::EngineChoice choice{};
  std::uint16_t width = kDefaultWidth;
  unsigned jobs = 0;  // 0: one thread per CPU
  tinct::ReadPlan read_plan{};
  tinct::CacheUse cache{};

  // The engine, opened for the first file that needs it; a hit needs none. Once it cannot be
  // had (no module, an unknown theme or language), `stop` says why and the run ends.
  std::optional<tinct::Engine> engine{};
  std::optional<scrivel::Error> stop{};

  explicit Session(const tinct::Options& options) : options(options) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// The engine with this run's choices made; nothing, with `session.stop` set, when it cannot be
// had.
const tinct::Engine* with_engine(Session& session) {
  if (session.engine) return &*session.engine;
  if (session.stop) return nullptr;
  auto engine = tinct::Engine::open(session.choice);
  if (!engine) {
    session.stop = engine.error();
    return nullptr;
  }
  return &session.engine.emplace(std::move(*engine));
}

// The size of the largest regular file among `paths`; 0 for standard input and the like.
std::size_t largest_file(const std::vector<std::string>& paths) {
  std::size_t largest = 0;
  for (const auto& path : paths) {
    struct stat info {};
    if (path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      largest = std::max(largest, static_cast<std::size_t>(info.st_size));
    }
  }
  return largest;
}

// The report and the exit status of a run that `stop` ended: a usage error for an unknown
// theme or language, a failure for an engine that cannot be had.
int stopped(const scrivel::Error& stop) {
  tinct::report(fmt::format("tinct: {}\n", stop.message));
  return stop.kind == scrivel::ErrorKind::InvalidInput ? kUsageError : kFailed;
}

enum class FileResult : std::uint8_t { Printed, Unreadable, Stopped };

std::string_view shown_name(const std::string& path) {
  return path == "-" ? "STDIN" : std::string_view(path);
}

// The report on standard error, and on standard output the frame with the reason as its mark,
// so that a reader of standard output alone (the viewer) sees it too.
scrivel::Result<FileResult> print_unreadable(Session& session, const std::string& path,
                                             std::string_view reason, tinct::Output& output) {
  tinct::Styles styles = tinct::no_styles();
  if (session.colour) {
    const tinct::Engine* engine = with_engine(session);
    if (engine == nullptr) return FileResult::Stopped;
    styles = engine->frame_styles();
  }
  tinct::report(fmt::format("tinct: {}: {}\n", tinct::visible(path), tinct::visible(reason)));
  const tinct::PrintJob job{.name = shown_name(path),
                            .options = &session.options,
                            .width = session.width,
                            .styles = &styles};
  tinct::print_frame(job, fmt::format("<{}>", tinct::visible(reason)), output);
  if (auto flushed = tinct::flush(output); !flushed) return scrivel::fail(flushed.error());
  return FileResult::Unreadable;
}

// Prints the body of `text` in colour: from the cache when it holds the file, else from the
// engine as its runs become final, each piece also going into a new entry when every line is
// highlighted. Nothing when the engine cannot be had (the run stops).
std::optional<scrivel::Status> print_highlighted(Session& session, const std::string& path,
                                                 const tinct::Text& text,
                                                 const tinct::PrintJob& job,
                                                 tinct::Output& output) {
  const std::uint64_t lines = text.lines;
  const std::uint64_t needed = tinct::lines_to_highlight(session.options, lines);
  tinct::Styles styles;
  tinct::PrintJob shown = job;
  shown.jobs = session.jobs;
  std::optional<tinct::FilePrinter> printer;
  const auto begin_printing = [&](const tinct::Styles& chosen) {
    styles = chosen;
    shown.styles = &styles;
    printer.emplace(shown, output);
  };
  auto slot = tinct::cache_slot(session.cache, path, text);
  if (slot) {
    const tinct::EntryPieces pieces{.begin = begin_printing,
                                    .sink = [&](std::size_t first, tinct::FileRuns& runs) {
                                      return printer->print(first, runs);
                                    }};
    if (slot->cache.load(slot->key, lines, pieces)) return printer->finish();
  }
  const tinct::Engine* engine = with_engine(session);
  if (engine == nullptr) return std::nullopt;
  // A run that warned of its theme must warn again next time: it is not kept.
  const bool keep = slot && needed == lines && !engine->warned();
  std::optional<tinct::EntryWriter> entry;
  engine->highlight(
      path, text, needed == lines ? UINT64_MAX : needed, session.jobs,
      [&](const tinct::Styles& chosen) {
        begin_printing(chosen);
        if (!keep) return;
        if (auto writer = slot->cache.start_entry(slot->key, styles)) {
          entry.emplace(std::move(*writer));
        }
      },
      [&](std::size_t first, tinct::FileRuns& runs) {
        if (entry) entry->add(runs);
        return printer->print(first, runs);
      });
  if (entry) entry->commit(lines);
  return printer->finish();
}

// Prints one file and writes it out. A file that cannot be read is reported on standard error
// and printed as its frame with the reason; the error is a failed write.
scrivel::Result<FileResult> print_one(Session& session, const std::string& path,
                                      const scrivel::Result<tinct::Text>& read,
                                      tinct::Output& output) {
  if (!read) return print_unreadable(session, path, tinct::reason(read.error()), output);
  const tinct::Text& text = *read;

  const tinct::Styles plain = tinct::no_styles();
  const tinct::PrintJob job{.name = shown_name(path),
                            .text = &text,
                            .options = &session.options,
                            .width = session.width,
                            .styles = &plain};
  if (session.colour) {
    const auto printed = print_highlighted(session, path, text, job, output);
    if (!printed) return FileResult::Stopped;
    if (!*printed) return scrivel::fail(printed->error());
  } else if (auto printed = tinct::print_file(job, output); !printed) {
    return scrivel::fail(printed.error());
  }
  // Out before the next file, so a report about that one comes after this file's output.
  if (auto flushed = tinct::flush(output); !flushed) return scrivel::fail(flushed.error());
  return FileResult::Printed;
}

// The exit status after writing standard output ended in `written`.
int after_writing(const scrivel::Status& written, int status) {
  if (written) return status;
  // A reader that went away (a pager quit early) is no error worth a message.
  if (written.error().kind != scrivel::ErrorKind::BrokenPipe) {
    tinct::report(fmt::format("tinct: write error: {}\n", tinct::reason(written.error())));
  }
  return kFailed;
}

int write_out(std::string text) {
  tinct::Output output{.buffer = std::move(text)};
  return after_writing(tinct::flush(output), 0);
}

// A file's text being read on another thread, for as long as its result is not taken.
using ReadAhead = std::optional<std::future<scrivel::Result<tinct::Text>>>;

// While the engine starts, the highlighting threads build their repositories on every CPU, and
// one thread reads a file of this size in less time than that start-up takes: more threads
// would only take CPUs from them (a 5 MB file read on one thread ahead ran faster than on five).
constexpr std::size_t kReadAheadBytesPerThread = 8 << 20;

// The first file read, decoded and counted on another thread while this one loads the engine,
// when it is a regular file: the others (a FIFO, a terminal, standard input) could block that
// thread, and the run could not end before it. Nothing when no thread can be had.
ReadAhead read_ahead(const Session& session, const std::vector<std::string>& files) {
  struct stat info {};
  if (files.empty() || files.front() == "-" || ::stat(files.front().c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  try {
    tinct::ReadPlan plan = session.read_plan;
    plan.bytes_per_thread = kReadAheadBytesPerThread;
    return std::async(std::launch::async,
                      [path = files.front(), plan] { return tinct::read_text(path, plan); });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// One file, and the one place where memory running out in it is caught: while it is read
// (here or ahead), decoded, highlighted or laid out. That file fails and what it has not yet
// written is dropped; a file of which nothing was written yet is shown as its frame with the
// reason, like one that cannot be read. The next file is printed as usual.
scrivel::Result<FileResult> print_guarded(Session& session, const std::string& path,
                                          ReadAhead ahead, tinct::Output& output) {
  const std::uint64_t before = output.flushed;
  try {
    const auto read = ahead ? ahead->get() : tinct::read_text(path, session.read_plan);
    return print_one(session, path, read, output);
  } catch (const std::bad_alloc&) {
    std::string().swap(output.buffer);
  }
  // Out of the handler, so that the exception's own memory is back.
  if (output.flushed == before) return print_unreadable(session, path, tinct::kOutOfMemory, output);
  tinct::report(fmt::format("tinct: {}: {}\n", tinct::visible(path), tinct::kOutOfMemory));
  return FileResult::Unreadable;
}

// Every file as it is, the lines of the ranges only; a file that cannot be read is reported
// and the next one copied.
int copy_files(const tinct::Options& options) {
  const auto ranges = tinct::merged_ranges(options.ranges);
  tinct::Output output;
  int status = 0;
  const std::vector<std::string> stdin_only = {"-"};
  for (const auto& path : options.files.empty() ? stdin_only : options.files) {
    const auto copied = tinct::copy_source(path, ranges, output);
    if (!copied) return after_writing(scrivel::fail(copied.error()), kFailed);
    // Out before the report, so the report comes after what was copied.
    if (auto flushed = tinct::flush(output); !flushed) return after_writing(flushed, kFailed);
    if (!*copied) {
      tinct::report(fmt::format("tinct: {}: {}\n", tinct::visible(path),
                                tinct::visible(tinct::reason(copied->error()))));
      status = kFailed;
    }
  }
  return status;
}

// The listings, from the engine.
int list(const tinct::Options& options) {
  const auto engine = tinct::load_engine();
  if (!engine) {
    tinct::report(fmt::format("tinct: {}\n", engine.error().message));
    return kFailed;
  }
  return write_out(options.action == tinct::Action::ListThemes ? (*engine)->list_themes()
                                                               : (*engine)->list_languages());
}

int run(const tinct::Options& options) {
  if (options.action == tinct::Action::Help) return write_out(tinct::help_text());
  if (options.action == tinct::Action::Version) {
    return write_out(fmt::format("tinct {}\n", TINCT_VERSION));
  }
  if (options.action != tinct::Action::Highlight) return list(options);

  const bool colour = colour_wanted(options.color);
  // Into a file or a pipe, with neither colour nor a frame asked for, a file prints as it is.
  const bool decorated = decorations_wanted(options.decorations);
  if (!colour && !decorated && ::isatty(STDOUT_FILENO) != 1) return copy_files(options);
  tinct::Options shown = options;
  if (!decorated) shown.style = tinct::Style{false, false, false, false};

  Session session(shown);
  session.colour = colour;
  session.choice = {.theme = options.theme,
                    .environment_theme = environment("TINCT_THEME"),
                    .language = options.language,
                    .depth = colour_depth()};
  session.width = options.width.value_or(default_width());
  session.jobs = options.jobs.value_or(0);
  session.choice.jobs = session.jobs;
  session.read_plan.jobs = session.jobs;
  if (colour) session.choice.largest_file = largest_file(options.files);
  if (colour) session.cache = tinct::cache_use(options, session.choice.depth);
  // Without the cache every file needs the engine, and an unknown theme or language is a
  // usage error before any output. With colour off a theme or language is still checked.
  // The first file is read meanwhile, so that the engine's start-up hides its reading.
  const bool cached = !session.cache.settings.directory.empty();
  ReadAhead first;
  if ((colour && !cached) || (!colour && (options.theme || options.language))) {
    first = read_ahead(session, options.files);
    if (with_engine(session) == nullptr) return stopped(*session.stop);
  }

  tinct::Output output;
  int status = 0;
  const std::vector<std::string> stdin_only = {"-"};
  for (const auto& path : options.files.empty() ? stdin_only : options.files) {
    const auto result = print_guarded(session, path, std::exchange(first, std::nullopt), output);
    if (!result) return after_writing(scrivel::fail(result.error()), kFailed);
    if (*result == FileResult::Stopped) return stopped(*session.stop);
    if (*result == FileResult::Unreadable) status = kFailed;
  }
  // Everything is written. What the engine loaded (repositories, helper threads, Qt's state)
  // goes with the process, which frees it at once: freeing it piece by piece, and the
  // libraries' own ends, took 2 ms of a small file's run and 6 to 12 ms of a big one's.
  if (session.engine) std::_Exit(status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  tinct::hold_standard_descriptors();
  // A standard error that is a pipe nobody reads must not end the program; a standard output
  // like that shows as the write error EPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // Memory running out in a file is that file's error (print_guarded); anywhere else, such as
  // while the repository loads, it ends the run with a message instead of an abort.
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = tinct::parse_options(args);
    if (!parsed) return usage_error(parsed.error().message);
    return run(*parsed);
  } catch (const std::bad_alloc&) {
    tinct::report(fmt::format("tinct: {}\n", tinct::kOutOfMemory));
    return kFailed;
  }
}
