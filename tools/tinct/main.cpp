// SPDX-License-Identifier: MIT
// tinct: prints files with syntax highlighting, line numbers and a frame, safe on any input.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <fmt/format.h>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cache.hpp"
#include "catalog.hpp"
#include "colours.hpp"
#include "scrivel/base/controlling_terminal.hpp"
#include "highlight_file.hpp"
#include "options.hpp"
#include "output.hpp"
#include "print.hpp"
#include "source.hpp"
#include "text.hpp"
#include "visible.hpp"

namespace {

namespace ksh = KSyntaxHighlighting;
using tinct::ColorMode;

constexpr int kFailed = 1;  // a file could not be read, or the output not written
constexpr int kUsageError = 2;
constexpr std::uint16_t kDefaultWidth = 80;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Messages of Qt and KSyntaxHighlighting name files and definitions from the user's data
// directories, which may carry any character: through caret notation like every other name.
void library_message(QtMsgType, const QMessageLogContext& context, const QString& message) {
  const std::string_view category = context.category == nullptr ? "" : context.category;
  const std::string prefix =
      category.empty() || category == "default" ? "" : tinct::visible(category) + ": ";
  tinct::report(fmt::format("{}{}\n", prefix, tinct::visible(message.toUtf8().toStdString())));
}

int usage_error(std::string_view message) {
  tinct::report(fmt::format("tinct: {}\n", message));
  return kUsageError;
}

std::optional<std::uint16_t> terminal_columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return std::nullopt;
}

// The width of standard output's terminal, else COLUMNS, else the width of the controlling
// terminal (through a pipe to a pager, say), else 80. bash sets COLUMNS without exporting it,
// so it comes before the controlling terminal only when someone exported it on purpose.
std::uint16_t default_width() {
  if (const auto columns = terminal_columns(STDOUT_FILENO)) return *columns;
  if (const auto columns = environment("COLUMNS")) {
    char* end = nullptr;
    const long value = std::strtol(columns->c_str(), &end, 10);
    if (*end == '\0' && value >= 1 && value <= UINT16_MAX) return static_cast<std::uint16_t>(value);
  }
  if (const auto tty = scrivel::ControllingTerminal::open()) {
    if (const auto columns = terminal_columns(tty->fd())) return *columns;
  }
  return kDefaultWidth;
}

bool colour_wanted(ColorMode mode) {
  if (mode != ColorMode::Auto) return mode == ColorMode::Always;
  return ::isatty(STDOUT_FILENO) == 1 && !environment("NO_COLOR");
}

tinct::ColorDepth colour_depth() {
  const auto colorterm = environment("COLORTERM");
  const bool truecolor = colorterm && (*colorterm == "truecolor" || *colorterm == "24bit");
  return truecolor ? tinct::ColorDepth::TrueColor : tinct::ColorDepth::Palette256;
}

// Everything that holds for all files of one run.
struct Session {
  const tinct::Options& options;
  const ksh::Repository* repository = nullptr;  // none: no highlighting
  ksh::Theme theme{};
  std::optional<ksh::Definition> language{};  // forced with --language
  tinct::ColorDepth depth = tinct::ColorDepth::Palette256;
  std::uint16_t width = kDefaultWidth;
  unsigned jobs = 1;
};

// The theme and the language forced with --language, as the run's options choose them.
struct ThemeAndLanguage {
  ksh::Theme theme;
  std::optional<ksh::Definition> language{};
};

// The theme (--theme, else TINCT_THEME, else the library's dark default) and the language
// forced with --language. An unknown TINCT_THEME only warns: a viewer that runs tinct for its
// page and drops its standard error should still get the page.
tinct::Parsed<ThemeAndLanguage> choose_theme_and_language(const ksh::Repository& repository,
                                                          const tinct::Options& options) {
  ThemeAndLanguage chosen{.theme = repository.defaultTheme(ksh::Repository::DarkTheme)};
  if (options.theme) {
    const auto theme = tinct::find_theme(repository, *options.theme);
    if (!theme) {
      return std::unexpected(tinct::UsageError{
          fmt::format("--theme: unknown theme '{}' (allowed: {})", tinct::visible(*options.theme),
                      tinct::theme_names(repository))});
    }
    chosen.theme = *theme;
  } else if (const auto name = environment("TINCT_THEME")) {
    if (const auto theme = tinct::find_theme(repository, *name)) {
      chosen.theme = *theme;
    } else {
      tinct::report(fmt::format("tinct: TINCT_THEME: unknown theme '{}', using {} (allowed: {})\n",
                                tinct::visible(*name), tinct::theme_name(chosen.theme),
                                tinct::theme_names(repository)));
    }
  }
  if (options.language) {
    chosen.language = tinct::find_language(repository, *options.language);
    if (!chosen.language) {
      return std::unexpected(tinct::UsageError{
          fmt::format("--language: unknown language '{}' (see tinct --list-languages)",
                      tinct::visible(*options.language))});
    }
  }
  return chosen;
}

enum class FileResult : std::uint8_t { Printed, Unreadable };

std::string_view shown_name(const std::string& path) {
  return path == "-" ? "STDIN" : std::string_view(path);
}

// The report on standard error, and on standard output the frame with the reason as its mark,
// so that a reader of standard output alone (the viewer) sees it too.
scrivel::Result<FileResult> print_unreadable(const Session& session, const std::string& path,
                                             std::string_view reason, tinct::Output& output) {
  tinct::report(fmt::format("tinct: {}: {}\n", tinct::visible(path), tinct::visible(reason)));
  const tinct::Styles styles = session.repository == nullptr
                                   ? tinct::no_styles()
                                   : tinct::theme_styles({}, session.theme, session.depth);
  const tinct::PrintJob job{.name = shown_name(path),
                            .options = &session.options,
                            .width = session.width,
                            .styles = &styles};
  tinct::print_frame(job, fmt::format("<{}>", tinct::visible(reason)), output);
  if (auto flushed = tinct::flush(output); !flushed) return scrivel::fail(flushed.error());
  return FileResult::Unreadable;
}

// Whether the runs of `text`, read from `path`, are worth keeping: a regular file's, large
// enough, with a language. Standard input and FIFOs are never kept.
bool worth_caching(const std::string& path, const tinct::Text& text,
                   const ksh::Definition& definition) {
  struct stat info {};
  return text.utf8.size() >= tinct::kCacheMinBytes && definition.isValid() && path != "-" &&
         ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Prints `text` with the runs of `definition`: from the cache when it has them, else
// highlighted piece by piece as the printer lays the lines out, each piece also going into a
// new cache entry when every line is highlighted.
scrivel::Status print_highlighted(const Session& session, const std::string& path,
                                  const tinct::Text& text, const ksh::Definition& definition,
                                  tinct::FilePrinter& printer) {
  const std::uint64_t needed = tinct::lines_to_highlight(session.options, text.utf8);
  const auto cache = session.options.cache && worth_caching(path, text, definition)
                         ? tinct::Cache::open(tinct::cache_settings_from_environment())
                         : std::nullopt;
  const std::uint64_t lines = tinct::count_lines(text.utf8);
  std::optional<tinct::EntryWriter> entry;
  std::vector<tinct::FormatName> formats;
  if (cache) {
    const tinct::CacheKey key = tinct::cache_key(text.utf8, definition);
    formats = tinct::format_names(definition);
    const auto print = [&printer](std::size_t first, const tinct::FileRuns& runs) {
      return printer.print(first, runs);
    };
    if (cache->load(key, formats, lines, print)) return printer.finish();
    if (needed == lines) {
      if (auto writer = cache->start_entry(key, formats)) entry.emplace(std::move(*writer));
    }
  }
  tinct::highlight_file(definition, text.utf8, needed == lines ? UINT64_MAX : needed, session.jobs,
                        [&](std::size_t first, const tinct::FileRuns& runs) {
                          if (entry) entry->add(runs);
                          return printer.print(first, runs);
                        });
  if (entry) entry->commit(lines);
  return printer.finish();
}

// Prints one file and writes it out. A file that cannot be read is reported on standard error
// and printed as its frame with the reason; the error is a failed write.
scrivel::Result<FileResult> print_one(const Session& session, const std::string& path,
                                      tinct::Output& output) {
  auto bytes = tinct::read_source(path);
  if (!bytes) return print_unreadable(session, path, tinct::reason(bytes.error()), output);
  const tinct::Text text = tinct::decode_text(std::move(*bytes));

  // Without a body the definition is not needed, and loading one is most of the time then.
  const bool has_body = !text.binary && !text.utf8.empty();
  ksh::Definition definition;
  if (session.repository != nullptr && has_body) {
    definition = session.language ? *session.language
                                  : tinct::detect_language(*session.repository, path, text.utf8);
  }
  const tinct::Styles styles = session.repository != nullptr
                                   ? tinct::theme_styles(definition, session.theme, session.depth)
                                   : tinct::no_styles();
  const tinct::PrintJob job{.name = shown_name(path),
                            .text = &text,
                            .options = &session.options,
                            .width = session.width,
                            .styles = &styles};
  tinct::FilePrinter printer(job, output);
  const auto printed = session.repository != nullptr
                           ? print_highlighted(session, path, text, definition, printer)
                           : printer.finish();
  if (!printed) return scrivel::fail(printed.error());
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

// One file, and the one place where memory running out in it is caught: while it is read,
// decoded, highlighted or laid out. That file fails and what it has not yet written is
// dropped; a file of which nothing was written yet is shown as its frame with the reason, like
// one that cannot be read. The next file is printed as usual.
scrivel::Result<FileResult> print_guarded(const Session& session, const std::string& path,
                                          tinct::Output& output) {
  const std::uint64_t before = output.flushed;
  try {
    return print_one(session, path, output);
  } catch (const std::bad_alloc&) {
    std::string().swap(output.buffer);
  }
  // Out of the handler, so that the exception's own memory is back.
  if (output.flushed == before) return print_unreadable(session, path, tinct::kOutOfMemory, output);
  tinct::report(fmt::format("tinct: {}: {}\n", tinct::visible(path), tinct::kOutOfMemory));
  return FileResult::Unreadable;
}

int run(const tinct::Options& options) {
  if (options.action == tinct::Action::Help) return write_out(tinct::help_text());
  if (options.action == tinct::Action::Version) {
    return write_out(fmt::format("tinct {}\n", TINCT_VERSION));
  }

  const bool colour = colour_wanted(options.color);
  const bool listing = options.action != tinct::Action::Highlight;
  // Loading the repository is most of the start-up time: skip it when nothing needs it.
  std::optional<ksh::Repository> repository;
  if (colour || listing || options.theme || options.language) repository.emplace();

  if (options.action == tinct::Action::ListThemes) {
    return write_out(tinct::list_themes(*repository));
  }
  if (options.action == tinct::Action::ListLanguages) {
    return write_out(tinct::list_languages(*repository));
  }

  Session session{.options = options};
  if (repository) {
    auto chosen = choose_theme_and_language(*repository, options);
    if (!chosen) return usage_error(chosen.error().message);
    session.theme = std::move(chosen->theme);
    session.language = std::move(chosen->language);
  }
  if (colour) session.repository = &*repository;
  session.depth = colour_depth();
  session.width = options.width.value_or(default_width());
  session.jobs = options.jobs.value_or(tinct::available_cpus());

  tinct::Output output;
  int status = 0;
  const std::vector<std::string> stdin_only = {"-"};
  for (const auto& path : options.files.empty() ? stdin_only : options.files) {
    const auto result = print_guarded(session, path, output);
    if (!result) return after_writing(scrivel::fail(result.error()), kFailed);
    if (*result == FileResult::Unreadable) status = kFailed;
  }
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
  qInstallMessageHandler(library_message);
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
