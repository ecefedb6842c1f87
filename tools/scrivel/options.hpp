// SPDX-License-Identifier: MIT
// The pager program's options, read from SCRIVEL and the command line as less reads LESS and its.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/options.hpp"

namespace scrivel_program {

enum class Action : std::uint8_t { Page, Help, Version };

// How a search treats letter case, the pager's own rule: as typed (the default), ignored unless
// the pattern holds a capital letter (-i, Smart), or always ignored (-I, Caseless).
using scrivel::SearchCase;

// Where the first input opens: at its top, at a line (+N), at the first line that matches a
// pattern (+/PATTERN), at its end (+G), or at its end, following what arrives (+F).
struct Start {
  enum class At : std::uint8_t { Top, Line, Match, End, Follow };
  At at = At::Top;
  std::uint64_t line = 1;    // with Line, counted from 1
  std::string pattern = {};  // with Match
  friend bool operator==(const Start&, const Start&) = default;
};

struct Options {
  Action action = Action::Page;
  bool colour = true;                // -R: SGR colour sequences reach the terminal
  bool chop_long_lines = false;      // -S
  bool line_numbers = false;         // -N
  bool quit_if_one_screen = false;   // -F
  bool no_alternate_screen = false;  // -X
  SearchCase search_case = SearchCase::Sensitive;
  Start start;
  bool mouse = false;              // --mouse
  bool hyperlinks = false;         // --hyperlinks: well-formed OSC 8 links reach the terminal
  std::vector<std::string> files;  // none: standard input; "-" is standard input too
  friend bool operator==(const Options&, const Options&) = default;
};

// What is wrong with the options, as one line for standard error (without "scrivel: ").
struct UsageError {
  std::string message;
  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// Reads `environment` (the value of SCRIVEL: words of options, each with or without its leading
// dash, "FRX" as "-FRX") and then `args` (the command line after the program's name), which
// wins: an option letter after "-+" puts that option back to its default. Options end at "--"
// or at the first FILE.
std::expected<Options, UsageError> parse_options(std::string_view environment,
                                                 std::span<const std::string_view> args);

// One option as --help lists it: its letter (0 for none), its long name and what it does.
struct OptionHelp {
  char letter;
  std::string_view name;
  std::string_view text;
};
std::span<const OptionHelp> option_help();

}  // namespace scrivel_program
