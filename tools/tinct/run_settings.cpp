// SPDX-License-Identifier: MIT
// The run's choices from isatty, NO_COLOR, COLORTERM and the terminal size query.
#include "run_settings.hpp"

#include <unistd.h>

#include <cstdlib>

#include "scrivel/base/terminal_size.hpp"

namespace tinct {
namespace {

std::optional<std::uint16_t> columns_of(const scrivel::Result<winsize>& size) {
  if (size && size->ws_col > 0) return size->ws_col;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// bash sets COLUMNS without exporting it, so it comes before the controlling terminal only when
// someone exported it on purpose.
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

ColorDepth colour_depth() {
  const auto colorterm = environment("COLORTERM");
  const bool truecolor = colorterm && (*colorterm == "truecolor" || *colorterm == "24bit");
  return truecolor ? ColorDepth::TrueColor : ColorDepth::Palette256;
}

}  // namespace tinct
