// tinct: prints files with syntax highlighting, line numbers and a frame, safe on any input.
#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalog.hpp"
#include "colours.hpp"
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

int usage_error(std::string_view message) {
  fmt::print(stderr, "tinct: {}\n", message);
  return kUsageError;
}

// The terminal's width on standard output, else COLUMNS, else 80.
std::uint16_t default_width() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const auto columns = environment("COLUMNS")) {
    char* end = nullptr;
    const long value = std::strtol(columns->c_str(), &end, 10);
    if (*end == '\0' && value >= 1 && value <= UINT16_MAX) return static_cast<std::uint16_t>(value);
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
};

// The theme (--theme, else TINCT_THEME, else the library's dark default) and the language
// forced with --language. An unknown TINCT_THEME only warns: a viewer that runs tinct for its
// page and drops its standard error should still get the page.
std::optional<tinct::UsageError> choose_theme_and_language(const ksh::Repository& repository,
                                                           const tinct::Options& options,
                                                           Session& session) {
  session.theme = repository.defaultTheme(ksh::Repository::DarkTheme);
  if (options.theme) {
    const auto theme = tinct::find_theme(repository, *options.theme);
    if (!theme) {
      return tinct::UsageError{fmt::format("--theme: unknown theme '{}' (allowed: {})",
                                           tinct::visible(*options.theme),
                                           tinct::theme_names(repository))};
    }
    session.theme = *theme;
  } else if (const auto name = environment("TINCT_THEME")) {
    if (const auto theme = tinct::find_theme(repository, *name)) {
      session.theme = *theme;
    } else {
      fmt::print(stderr, "tinct: TINCT_THEME: unknown theme '{}', using {} (allowed: {})\n",
                 tinct::visible(*name), session.theme.name().toStdString(),
                 tinct::theme_names(repository));
    }
  }
  if (options.language) {
    session.language = tinct::find_language(repository, *options.language);
    if (!session.language) {
      return tinct::UsageError{
          fmt::format("--language: unknown language '{}' (see tinct --list-languages)",
                      tinct::visible(*options.language))};
    }
  }
  return std::nullopt;
}

enum class FileResult : std::uint8_t { Printed, Unreadable };

// Prints one file and writes it out. A file that cannot be read is reported on standard error;
// the error is a failed write.
scrivel::Result<FileResult> print_one(const Session& session, const std::string& path,
                                      tinct::Output& output) {
  auto bytes = tinct::read_source(path);
  if (!bytes) {
    fmt::print(stderr, "tinct: {}: {}\n", tinct::visible(path), bytes.error().os_error.message());
    return FileResult::Unreadable;
  }
  const tinct::Text text = tinct::decode_text(std::move(*bytes));

  std::optional<tinct::LineHighlighter> highlighter;
  tinct::Styles styles = tinct::no_styles();
  if (session.repository != nullptr) {
    // Without a body the definition is not needed, and loading one is most of the time then.
    const bool has_body = !text.binary && !text.utf8.empty();
    ksh::Definition definition;
    if (has_body && session.language) definition = *session.language;
    if (has_body && !session.language) {
      definition = tinct::detect_language(*session.repository, path, text.utf8);
    }
    styles = tinct::theme_styles(definition, session.theme, session.depth);
    highlighter.emplace(definition, session.theme);
  }
  const tinct::PrintJob job{.name = path == "-" ? "STDIN" : std::string_view(path),
                            .text = &text,
                            .options = &session.options,
                            .width = session.width,
                            .styles = &styles,
                            .highlighter = highlighter ? &*highlighter : nullptr};
  if (auto printed = tinct::print_file(job, output); !printed)
    return scrivel::fail(printed.error());
  // Out before the next file, so a report about that one comes after this file's output.
  if (auto flushed = tinct::flush(output); !flushed) return scrivel::fail(flushed.error());
  return FileResult::Printed;
}

int run(const tinct::Options& options) {
  if (options.action == tinct::Action::Help) {
    fmt::print("{}", tinct::help_text());
    return 0;
  }
  if (options.action == tinct::Action::Version) {
    fmt::print("tinct {}\n", TINCT_VERSION);
    return 0;
  }

  const bool colour = colour_wanted(options.color);
  const bool listing = options.action != tinct::Action::Highlight;
  // Loading the repository is most of the start-up time: skip it when nothing needs it.
  std::optional<ksh::Repository> repository;
  if (colour || listing || options.theme || options.language) repository.emplace();

  if (options.action == tinct::Action::ListThemes) {
    fmt::print("{}", tinct::list_themes(*repository));
    return 0;
  }
  if (options.action == tinct::Action::ListLanguages) {
    fmt::print("{}", tinct::list_languages(*repository));
    return 0;
  }

  Session session{.options = options};
  if (repository) {
    if (auto error = choose_theme_and_language(*repository, options, session)) {
      return usage_error(error->message);
    }
  }
  if (colour) session.repository = &*repository;
  session.depth = colour_depth();
  session.width = options.width.value_or(default_width());

  tinct::Output output;
  int status = 0;
  const std::vector<std::string> stdin_only = {"-"};
  for (const auto& path : options.files.empty() ? stdin_only : options.files) {
    const auto result = print_one(session, path, output);
    if (!result) {
      // A reader that went away (a pager quit early) is no error worth a message.
      if (result.error().os_error != std::errc::broken_pipe) {
        fmt::print(stderr, "tinct: write error: {}\n", result.error().os_error.message());
      }
      return kFailed;
    }
    if (*result == FileResult::Unreadable) status = kFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = tinct::parse_options(args);
  if (const auto* error = std::get_if<tinct::UsageError>(&parsed)) {
    return usage_error(error->message);
  }
  return run(std::get<tinct::Options>(parsed));
}
