// SPDX-License-Identifier: MIT
// tinct: prints files with syntax highlighting, line numbers and a frame, safe on any input.
#include <unistd.h>

#include <signal.h>

#include <fmt/format.h>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "copy_source.hpp"
#include "engine_loader.hpp"
#include "file_printer.hpp"
#include "handed.hpp"
#include "options.hpp"
#include "output.hpp"
#include "print_files.hpp"
#include "read_text.hpp"
#include "run_settings.hpp"
#include "visible.hpp"

namespace {

constexpr int kFailed = 1;  // a file could not be read, or the output not written
constexpr int kUsageError = 2;

int usage_error(std::string_view message) {
  tinct::report(fmt::format("tinct: {}\n", message));
  return kUsageError;
}

// The report and the exit status of a run that `stop` ended: a usage error for an unknown
// theme or language, a failure for an engine that cannot be had.
int stopped(const scrivel::Error& stop) {
  tinct::report(fmt::format("tinct: {}\n", stop.message));
  return stop.kind == scrivel::ErrorKind::InvalidInput ? kUsageError : kFailed;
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

int write_out(const tinct::Handed& handed, std::string text) {
  tinct::Output output = tinct::standard_output(handed);
  tinct::map_rows(output.map, 0, 0, tinct::rows_in(text));
  output.buffer = std::move(text);
  return after_writing(tinct::flush(output), 0);
}

// Every file as it is, the lines of the ranges only; a file that cannot be read is reported
// and the next one copied.
int copy_files(const tinct::Options& options, const tinct::Handed& handed) {
  const auto ranges = tinct::merged_ranges(options.ranges);
  tinct::Output output = tinct::standard_output(handed);
  int status = 0;
  for (const auto& source : tinct::sources_of(options.files, handed)) {
    const auto copied = tinct::copy_source(source, ranges, output);
    if (!copied) return after_writing(scrivel::fail(copied.error()), kFailed);
    // Out before the report, so the report comes after what was copied.
    if (auto flushed = tinct::flush(output); !flushed) return after_writing(flushed, kFailed);
    if (!*copied) {
      tinct::report(fmt::format("tinct: {}: {}\n", tinct::visible(source.path),
                                tinct::visible(tinct::reason(copied->error()))));
      status = kFailed;
    }
  }
  return status;
}

// The listings, from the engine.
int list(const tinct::Options& options, const tinct::Handed& handed) {
  const auto engine = tinct::load_engine();
  if (!engine) {
    tinct::report(fmt::format("tinct: {}\n", engine.error().message));
    return kFailed;
  }
  return write_out(handed, options.action == tinct::Action::ListThemes
                               ? (*engine)->list_themes()
                               : (*engine)->list_languages());
}

// Every file highlighted, numbered and framed as `shown` asks, in colour or not.
int print_files(const tinct::Options& options, const tinct::Options& shown, bool colour,
                const tinct::Handed& handed) {
  const std::vector<tinct::Source> sources = tinct::sources_of(options.files, handed);
  tinct::PrintSession session(shown);
  session.colour = colour;
  session.choice = {.theme = options.theme,
                    .environment_theme = tinct::environment("TINCT_THEME"),
                    .language = options.language,
                    .depth = tinct::colour_depth()};
  session.width = options.width.value_or(tinct::default_width());
  session.jobs = options.jobs.value_or(0);
  session.choice.jobs = session.jobs;
  session.read_plan.jobs = session.jobs;
  if (colour) session.choice.largest_file = tinct::largest_file(sources);
  if (colour) session.cache = tinct::cache_use(options, session.choice.depth);
  // Without the cache every file needs the engine, and an unknown theme or language is a
  // usage error before any output. With colour off a theme or language is still checked.
  // The first file is read meanwhile, so that the engine's start-up hides its reading.
  const bool cached = !session.cache.settings.directory.empty();
  tinct::ReadAhead first;
  if ((colour && !cached) || (!colour && (options.theme || options.language))) {
    first = tinct::read_ahead(session, sources);
    if (tinct::with_engine(session) == nullptr) return stopped(*session.stop);
  }

  tinct::Output output = tinct::standard_output(handed);
  int status = 0;
  for (const auto& source : sources) {
    // The entry of the file before goes in place now that its output is out.
    tinct::commit_pending(session);
    const auto result =
        tinct::print_guarded(session, source, std::exchange(first, std::nullopt), output);
    if (!result) {
      // A reader that went away at the end takes nothing from an entry that is whole.
      tinct::commit_pending(session);
      return after_writing(scrivel::fail(result.error()), kFailed);
    }
    if (*result == tinct::FileResult::Stopped) return stopped(*session.stop);
    if (*result == tinct::FileResult::Unreadable) status = kFailed;
  }
  // Everything is written: the reader sees the end before the last entry goes in place and the
  // process ends.
  tinct::end_output(output);
  tinct::commit_pending(session);
  // What the engine loaded (repositories, helper threads, Qt's state) goes with the process,
  // which frees it at once: freeing it piece by piece, and the libraries' own ends, would only
  // lengthen the run, most of all a big file's.
  if (session.engine) std::_Exit(status);
  return status;
}

int run(const tinct::Options& options, const tinct::Handed& handed) {
  if (options.action == tinct::Action::Help) return write_out(handed, tinct::help_text());
  if (options.action == tinct::Action::Version) {
    return write_out(handed, fmt::format("tinct {}\n", TINCT_VERSION));
  }
  if (options.action != tinct::Action::Highlight) return list(options, handed);

  const bool colour = tinct::colour_wanted(options.color);
  // Into a file or a pipe, with neither colour nor a frame asked for, a file prints as it is.
  const bool decorated = tinct::decorations_wanted(options.decorations);
  if (!colour && !decorated && ::isatty(STDOUT_FILENO) != 1) return copy_files(options, handed);
  tinct::Options shown = options;
  if (!decorated) shown.style = tinct::Style{false, false, false, false};
  return print_files(options, shown, colour, handed);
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
    // Before the run opens anything of its own, so that a number handed over names the caller's
    // descriptor.
    return run(*parsed, tinct::handed_from_environment(parsed->files));
  } catch (const std::bad_alloc&) {
    tinct::report(fmt::format("tinct: {}\n", tinct::kOutOfMemory));
    return kFailed;
  }
}
