// SPDX-License-Identifier: MIT
// The engine's functions over KSyntaxHighlighting: the repository and the choices of a run, the
// listings, and highlighting one file with its styles.
#include "engine.hpp"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <fmt/format.h>
#include <QString>
#include <QtGlobal>

#include "catalog.hpp"
#include "crew.hpp"
#include "highlight_file.hpp"
#include "output.hpp"
#include "theme_styles.hpp"
#include "visible.hpp"

namespace tinct {

namespace ksh = KSyntaxHighlighting;

struct EngineSession {
  // Helpers for the largest file, started first: each sets up its repository while this
  // thread sets up the session's, and loads a file's definition while this one loads it too.
  explicit EngineSession(std::size_t helpers) : crew(helpers) {}
  Crew crew;
  ksh::Repository repository;
  ksh::Theme theme;
  std::optional<ksh::Definition> language;  // forced with --language
  ColorDepth depth = ColorDepth::Palette256;
  bool warned = false;
};

namespace {

// Messages of Qt and KSyntaxHighlighting name files and definitions from the user's data
// directories, which may carry any character: through caret notation like every other name.
void library_message(QtMsgType, const QMessageLogContext& context, const QString& message) {
  const std::string_view category = context.category == nullptr ? "" : context.category;
  const std::string prefix =
      category.empty() || category == "default" ? "" : visible(category) + ": ";
  report(fmt::format("{}{}\n", prefix, visible(message.toUtf8().toStdString())));
}

void quiet_library() {
  static const bool installed = [] {
    qInstallMessageHandler(library_message);
    return true;
  }();
  (void)installed;
}

std::string languages() {
  quiet_library();
  const ksh::Repository repository;
  return list_languages(repository);
}

std::string themes() {
  quiet_library();
  const ksh::Repository repository;
  return list_themes(repository);
}

// The theme (--theme, else TINCT_THEME, else the library's dark default) and the language
// forced with --language. An unknown TINCT_THEME only warns: a viewer that runs tinct for its
// page and drops its standard error should still get the page.
OpenedSession open_session(const EngineChoice& choice) {
  quiet_library();
  const unsigned jobs = choice.jobs == 0 ? available_cpus() : choice.jobs;
  auto session = std::make_unique<EngineSession>(helpers_for(choice.largest_file, jobs));
  ksh::Repository& repository = session->repository;
  session->depth = choice.depth;
  session->theme = repository.defaultTheme(ksh::Repository::DarkTheme);
  if (choice.theme) {
    const auto theme = find_theme(repository, *choice.theme);
    if (!theme) {
      return {.usage_error = fmt::format("--theme: unknown theme '{}' (allowed: {})",
                                         visible(*choice.theme), theme_names(repository))};
    }
    session->theme = *theme;
  } else if (choice.environment_theme) {
    if (const auto theme = find_theme(repository, *choice.environment_theme)) {
      session->theme = *theme;
    } else {
      report(fmt::format("tinct: TINCT_THEME: unknown theme '{}', using {} (allowed: {})\n",
                         visible(*choice.environment_theme), theme_name(session->theme),
                         theme_names(repository)));
      session->warned = true;
    }
  }
  if (choice.language) {
    session->language = find_language(repository, *choice.language);
    if (!session->language) {
      return {.usage_error =
                  fmt::format("--language: unknown language '{}' (see tinct --list-languages)",
                              visible(*choice.language))};
    }
  }
  return {.session = session.release()};
}

void close_session(EngineSession* session) {
  delete session;
}

bool warned(const EngineSession& session) {
  return session.warned;
}

Styles frame_styles(const EngineSession& session) {
  return theme_styles({}, session.theme, session.depth);
}

void highlight(const EngineSession& session, std::string_view path, const Text& text,
               std::uint64_t lines, unsigned jobs, const std::function<void(const Styles&)>& begin,
               RunsSink sink) {
  // Without a body the definition is not needed, and loading one is most of the time then.
  if (text.binary() || text.empty()) {
    begin(frame_styles(session));
    return;
  }
  const ksh::Definition definition =
      session.language ? *session.language : detect_language(session.repository, path, text.head());
  session.crew.prime(definition);
  begin(theme_styles(definition, session.theme, session.depth));
  highlight_file(definition, text, lines, jobs == 0 ? available_cpus() : jobs, std::move(sink),
                 kBytesPerThread, &session.crew);
}

constexpr EngineInterface kInterface = {
    .interface = kEngineInterface,
    .version = TINCT_VERSION,
    .list_languages = languages,
    .list_themes = themes,
    .open_session = open_session,
    .close_session = close_session,
    .warned = warned,
    .frame_styles = frame_styles,
    .highlight = highlight,
};

}  // namespace

const EngineInterface& engine_interface() {
  return kInterface;
}

}  // namespace tinct
