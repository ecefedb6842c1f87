// SPDX-License-Identifier: MIT
// The highlighting engine as tinct's front end sees it: everything that needs KSyntaxHighlighting
// and Qt, behind one table of functions. It lives in a private module that the front end loads
// only when a run needs it (engine_loader.hpp), so that a cache hit maps neither library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "colours.hpp"
#include "runs.hpp"
#include "source_text.hpp"

namespace tinct {

// Raised whenever the table or a type it passes changes; a module of another value is refused.
inline constexpr std::uint32_t kEngineInterface = 5;

// The theme and language choices of a run, as the options and the environment give them.
struct EngineChoice {
  std::optional<std::string> theme;              // --theme
  std::optional<std::string> environment_theme;  // TINCT_THEME
  std::optional<std::string> language;           // --language
  ColorDepth depth = ColorDepth::Palette256;
  unsigned jobs = 0;             // threads to highlight on; 0: one per CPU
  std::size_t largest_file = 0;  // bytes of the largest file to highlight, for helper threads
};

// What one run has loaded: the repository, the theme and the forced language.
struct EngineSession;

// What open_session gives: the session, or none and the message of the usage error that
// stopped it.
struct OpenedSession {
  EngineSession* session = nullptr;
  std::string usage_error{};
};

// The table is the module's only way in, across dlopen: plain function pointers and records,
// checked by `interface` and `version` before any is called. The front end calls it through
// the wrapper of engine_loader.hpp.

struct EngineInterface {
  std::uint32_t interface = kEngineInterface;
  const char* version = nullptr;  // tinct's version the module was built for
  // One line per language, "Name: pattern, pattern", sorted; one theme name per line, sorted.
  std::string (*list_languages)();
  std::string (*list_themes)();
  // Loads the repository and makes the choices. An unknown --theme or --language gives no
  // session and the usage error; an unknown TINCT_THEME is reported on standard error, the
  // default theme used, and the session marked `warned`.
  OpenedSession (*open_session)(const EngineChoice& choice);
  void (*close_session)(EngineSession* session);
  bool (*warned)(const EngineSession& session);
  // The styles of the frame alone, for a file without a body.
  Styles (*frame_styles)(const EngineSession& session);
  // The language of `path` and `text` (or the forced one): `begin` is given its styles (the
  // frame's alone for a text without a body), then `sink` the runs of the first `lines` lines
  // (UINT64_MAX: all of them) piece by piece as they become final, with their text, on up to
  // `jobs` threads (0: one per CPU tinct may run on). A piece of the text that cannot be read
  // ends it there; the text holds the error.
  void (*highlight)(const EngineSession& session, std::string_view path, const Text& text,
                    std::uint64_t lines, unsigned jobs,
                    const std::function<void(const Styles&)>& begin, RunsSink sink);
};

// The table, as the module hands it out; also linked into the tests directly.
const EngineInterface& engine_interface();

}  // namespace tinct

// The module's one entry, which the loader finds by this name.
extern "C" const tinct::EngineInterface* tinct_engine_interface();
