// SPDX-License-Identifier: MIT
// The command line of tinct: what it asks for, and how a usage error reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scrivel/error.hpp"

namespace tinct {

// When colour or the frame is on: `Auto` when standard output is a terminal.
enum class When : std::uint8_t { Auto, Always, Never };
inline constexpr unsigned kMaxJobs = 1024;

enum class Action : std::uint8_t { Highlight, Help, Version, ListThemes, ListLanguages };

// The frame and gutter parts that `--style` turns on.
struct Style {
  bool numbers = true;
  bool grid = true;
  bool header = true;
  bool snip = true;
  friend bool operator==(const Style&, const Style&) = default;
};

// Lines `first` to `last`, both counted from 1 and included.
struct LineRange {
  std::uint64_t first = 1;
  std::uint64_t last = UINT64_MAX;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct Options {
  Action action = Action::Highlight;
  Style style;
  bool wrap = true;
  std::optional<std::uint16_t> width;  // unset: ask the terminal, then COLUMNS
  When color = When::Auto;
  When decorations = When::Auto;        // the parts of --style; off, the style is plain
  std::optional<std::string> theme;     // unset: TINCT_THEME, then the default dark theme
  std::optional<std::string> language;  // unset: detect from the file name
  std::vector<LineRange> ranges;        // empty: every line
  unsigned tab_width = 4;
  std::optional<unsigned> jobs;    // threads; unset: one per CPU this process may run on
  bool cache = true;               // --no-cache: neither load nor store highlights
  std::vector<std::string> files;  // empty: standard input
};

// The options, or the usage error that stopped the reading: of kind InvalidInput, its message
// one line for standard error (without "tinct: ").
scrivel::Result<Options> parse_options(const std::vector<std::string>& args);

// The text `--help` prints.
std::string help_text();

}  // namespace tinct
