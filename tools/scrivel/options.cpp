// SPDX-License-Identifier: MIT
// Reads SCRIVEL and the command line into Options: one table of switches, clustered letters as
// less takes them, the start commands after "+", and one UsageError for every mistake.
#include "options.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <string>

#include "scrivel/base/utf8_check.hpp"

namespace scrivel_program {
namespace {

using Parsed = std::expected<void, UsageError>;

std::unexpected<UsageError> usage_error(std::string message) {
  return std::unexpected(UsageError{std::move(message)});
}

// One switch: `apply` sets it, or with `reset` puts it back to its default.
struct Switch {
  char letter;
  std::string_view name;
  void (*apply)(Options& options, bool reset);
  std::string_view text;
};

constexpr Switch kSwitches[] = {
    {'R', "RAW-CONTROL-CHARS", [](Options& o, bool) { o.colour = true; },
     "colour sequences (SGR) reach the terminal (the default)"},
    {'S', "chop-long-lines", [](Options& o, bool reset) { o.chop_long_lines = !reset; },
     "cut long lines at the right margin (Right and Left scroll\n"
     "sideways); without it they wrap"},
    {'N', "LINE-NUMBERS", [](Options& o, bool reset) { o.line_numbers = !reset; },
     "show each line's number before it"},
    {'F', "quit-if-one-screen", [](Options& o, bool reset) { o.quit_if_one_screen = !reset; },
     "print the input and quit when it fits on one screen"},
    {'X', "no-init", [](Options& o, bool reset) { o.no_alternate_screen = !reset; },
     "page on the main screen, not the alternate one, and leave the\n"
     "last page there"},
    {'i', "ignore-case",
     [](Options& o, bool reset) {
       o.search_case = reset ? SearchCase::Sensitive : SearchCase::Smart;
     },
     "searches and & ignore case unless the pattern holds a capital\n"
     "letter"},
    {'I', "IGNORE-CASE",
     [](Options& o, bool reset) {
       o.search_case = reset ? SearchCase::Sensitive : SearchCase::Caseless;
     },
     "searches and & ignore case always"},
    {0, "mouse", [](Options& o, bool reset) { o.mouse = !reset; },
     "the mouse wheel scrolls three lines (Shift selects text)"},
    {0, "hyperlinks", [](Options& o, bool reset) { o.hyperlinks = !reset; },
     "OSC 8 hyperlinks reach the terminal"},
    {'?', "help", [](Options& o, bool reset) { o.action = reset ? Action::Page : Action::Help; },
     "print this help"},
    {'V', "version",
     [](Options& o, bool reset) { o.action = reset ? Action::Page : Action::Version; },
     "print the version"},
};

constexpr auto kHelp = [] {
  std::array<OptionHelp, std::size(kSwitches)> help{};
  for (std::size_t i = 0; i < help.size(); ++i) {
    help[i] = {kSwitches[i].letter, kSwitches[i].name, kSwitches[i].text};
  }
  return help;
}();

const Switch* switch_of_letter(char letter) {
  for (const Switch& s : kSwitches) {
    if (s.letter != 0 && s.letter == letter) return &s;
  }
  return nullptr;
}

const Switch* switch_of_name(std::string_view name) {
  for (const Switch& s : kSwitches) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Where an option came from, for the message of a mistake in it.
std::string from(bool in_environment) {
  return in_environment ? " in SCRIVEL" : "";
}

// A character of an option word as the message shows it: printable ASCII as it is, else its
// byte in hex, so that no control character reaches the terminal through standard error.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += fmt::format("\\x{:02X}", byte);
    }
  }
  return out;
}

// "--name", with "--name=VALUE" refused: no switch takes a value.
Parsed apply_long(std::string_view word, Options& options, bool in_environment) {
  const std::string_view name = word.substr(2, word.find('=') - 2);
  const Switch* s = switch_of_name(name);
  if (s == nullptr) {
    return usage_error(fmt::format("unknown option '{}'{}", shown(word), from(in_environment)));
  }
  if (word.find('=') != std::string_view::npos) {
    return usage_error(
        fmt::format("option '--{}' takes no value{}", shown(name), from(in_environment)));
  }
  s->apply(options, false);
  return {};
}

// Letters run together ("RS", from "-RS"); a "+" before a letter puts it back to its default.
Parsed apply_cluster(std::string_view letters, Options& options, bool in_environment) {
  bool reset = false;
  for (const char letter : letters) {
    if (letter == '+') {
      reset = true;
      continue;
    }
    const Switch* s = switch_of_letter(letter);
    if (s == nullptr) {
      return usage_error(fmt::format("unknown option '-{}'{}", shown(std::string_view(&letter, 1)),
                                     from(in_environment)));
    }
    s->apply(options, reset);
    reset = false;
  }
  if (reset) return usage_error(fmt::format("'-+' names no option{}", from(in_environment)));
  return {};
}

// The command after "+": a line number, "/PATTERN", "G" or "F".
Parsed apply_start(std::string_view command, Options& options, bool in_environment) {
  Start& start = options.start;
  if (command.starts_with('/')) {
    if (command.size() == 1) {
      return usage_error(fmt::format("'+/' needs a pattern{}", from(in_environment)));
    }
    const std::string_view pattern = command.substr(1);
    if (scrivel::first_invalid_utf8(pattern) != std::string_view::npos) {
      return usage_error(
          fmt::format("the pattern of '+/' is not valid UTF-8{}", from(in_environment)));
    }
    start = {.at = Start::At::Match, .pattern = std::string(pattern)};
    return {};
  }
  if (command == "G") {
    start = {.at = Start::At::End};
    return {};
  }
  if (command == "F") {
    start = {.at = Start::At::Follow};
    return {};
  }
  std::uint64_t line = 0;
  const auto [end, ec] = std::from_chars(command.data(), command.data() + command.size(), line);
  if (command.empty() || ec != std::errc{} || end != command.data() + command.size()) {
    return usage_error(fmt::format("unknown start command '+{}' (allowed: +N, +/PATTERN, +G, +F){}",
                                   shown(command), from(in_environment)));
  }
  // Line 0 is the first line, as less's "0g" is.
  start = {.at = Start::At::Line, .line = line == 0 ? 1 : line};
  return {};
}

// One word of options. Words of SCRIVEL may leave the dash out; a word that is no option ends
// the options of the command line (the caller sees it as false).
std::expected<bool, UsageError> apply_word(std::string_view word, Options& options,
                                           bool in_environment) {
  if (word.starts_with("--")) {
    if (auto applied = apply_long(word, options, in_environment); !applied) {
      return std::unexpected(applied.error());
    }
    return true;
  }
  if (word.starts_with('+')) {
    if (auto applied = apply_start(word.substr(1), options, in_environment); !applied) {
      return std::unexpected(applied.error());
    }
    return true;
  }
  if (word.starts_with('-') && word.size() > 1)
    word.remove_prefix(1);
  else if (!in_environment)
    return false;
  if (auto applied = apply_cluster(word, options, in_environment); !applied) {
    return std::unexpected(applied.error());
  }
  return true;
}

Parsed apply_environment(std::string_view value, Options& options) {
  constexpr std::string_view kBlanks = " \t\n";
  while (true) {
    const auto begin = value.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    value.remove_prefix(begin);
    const std::string_view word = value.substr(0, value.find_first_of(kBlanks));
    value.remove_prefix(word.size());
    // A lone "-" or "--" sets nothing, as in LESS.
    if (word == "-" || word == "--") continue;
    if (auto applied = apply_word(word, options, true); !applied) {
      return std::unexpected(applied.error());
    }
  }
}

}  // namespace

std::expected<Options, UsageError> parse_options(std::string_view environment,
                                                 std::span<const std::string_view> args) {
  Options options;
  if (auto applied = apply_environment(environment, options); !applied) {
    return std::unexpected(applied.error());
  }
  std::size_t next = 0;
  for (; next < args.size(); ++next) {
    const std::string_view arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    if (arg == "-") break;
    const auto applied = apply_word(arg, options, false);
    if (!applied) return std::unexpected(applied.error());
    if (!*applied) break;
  }
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return options;
}

std::span<const OptionHelp> option_help() {
  return kHelp;
}

}  // namespace scrivel_program
