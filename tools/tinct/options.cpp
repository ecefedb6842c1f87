// SPDX-License-Identifier: MIT
// Reads tinct's command line into Options; every mistake becomes one usage error line.
#include "options.hpp"

#include <fmt/format.h>
#include <charconv>
#include <string_view>

#include "visible.hpp"

namespace tinct {
namespace {

// Walks the arguments once, left to right, and lets each one act on a single Options value that
// starts at its defaults. An argument is taken as a file, then as an option without a value, and
// last as a name and value looked up in a table whose function checks the value and stores it.
// These functions share only that Options, so a repeated option replaces what it set before,
// except line ranges, which add up. The first failure ends the walk, and its error is returned in
// place of the half-filled Options.
constexpr unsigned kMaxTabWidth = 64;

// What an option's parser gives: nothing, or the usage error.
using Checked = scrivel::Status;

// Returns the bare unexpected rather than a Result or a Status, so both the value parsers and
// parse_options can return it directly.
std::unexpected<scrivel::Error> fail(std::string message) {
  return scrivel::fail(
      scrivel::Error::of_kind(scrivel::ErrorKind::InvalidInput, std::move(message)));
}

// The value goes through visible because it is the user's text; `option` and `allowed` come from
// this file and are printed as they are.
std::unexpected<scrivel::Error> invalid(std::string_view option, std::string_view value,
                                        std::string_view allowed) {
  return fail(fmt::format("{}: invalid value '{}' (allowed: {})", option, visible(value), allowed));
}

// Both bounds are included, and the whole text has to be the number: "12x" stops from_chars early
// and is refused, as are "+5", " 5" and, for the unsigned types used here, "-5".
template <class Number>
std::optional<Number> parse_number(std::string_view text, Number low, Number high) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for the type fails here through `ec`, before the bounds are looked at:
  // "70000" read as 16 bits never reaches them.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Items apply in order and only ever turn parts on, apart from the reset at the start. "plain"
// adds nothing, so "plain,grid" and "grid,plain" both give the grid alone.
Checked parse_style(std::string_view list, Options& options) {
  constexpr std::string_view kAllowed = "numbers, grid, header, snip, full, plain";
  Style& style = options.style;
  // A default Style has every part on, so it is cleared first; without this "--style=grid" would
  // leave all four on. It also makes a later --style replace an earlier one.
  style = Style{false, false, false, false};
  if (list.empty()) return invalid("--style", list, kAllowed);
  while (true) {
    const auto comma = list.find(',');
    // Without a comma, `comma` is npos and the item is the rest of the list. "grid," leaves an
    // empty second item, which is refused as an unknown component.
    const std::string_view item = list.substr(0, comma);
    if (item == "numbers") {
      style.numbers = true;
    } else if (item == "grid") {
      style.grid = true;
    } else if (item == "header") {
      style.header = true;
    } else if (item == "snip") {
      style.snip = true;
    } else if (item == "full") {
      style = Style{};
    } else if (item != "plain") {
      return fail(
          fmt::format("--style: unknown component '{}' (allowed: {})", visible(item), kAllowed));
    }
    if (comma == std::string_view::npos) return {};
    list.remove_prefix(comma + 1);
  }
}

// "A:B", "A:", ":B", ":" or "N"; A and B count from 1.
std::optional<LineRange> parse_range(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto line = parse_number<std::uint64_t>(text, 1, UINT64_MAX);
    if (!line) return std::nullopt;
    return LineRange{*line, *line};
  }
  // Starts as 1 to UINT64_MAX, so a side left empty stays open: ":5" gives 1 to 5, "5:" gives 5 to
  // the maximum, and ":" gives every line.
  LineRange range;
  const std::string_view first = text.substr(0, colon), last = text.substr(colon + 1);
  if (!first.empty()) {
    const auto value = parse_number<std::uint64_t>(first, 1, UINT64_MAX);
    if (!value) return std::nullopt;
    range.first = *value;
  }
  if (!last.empty()) {
    const auto value = parse_number<std::uint64_t>(last, 1, UINT64_MAX);
    // Compared with the first line read above, so "5:3" is refused while "5:5" is one line.
    if (!value || *value < range.first) return std::nullopt;
    range.last = *value;
  }
  return range;
}

Checked parse_wrap(std::string_view value, Options& options) {
  if (value != "character" && value != "auto" && value != "never") {
    return invalid("--wrap", value, "character, never, auto");
  }
  options.wrap = value != "never";
  return {};
}

Checked parse_width(std::string_view value, Options& options) {
  const auto width = parse_number<std::uint16_t>(value, 1, UINT16_MAX);
  if (!width) return invalid("--terminal-width", value, "a number from 1 to 65535");
  options.width = *width;
  return {};
}

std::optional<When> parse_when(std::string_view value) {
  if (value == "auto") return When::Auto;
  if (value == "always") return When::Always;
  if (value == "never") return When::Never;
  return std::nullopt;
}

Checked parse_color(std::string_view value, Options& options) {
  const auto when = parse_when(value);
  if (!when) return invalid("--color", value, "auto, always, never");
  options.color = *when;
  return {};
}

Checked parse_decorations(std::string_view value, Options& options) {
  const auto when = parse_when(value);
  if (!when) return invalid("--decorations", value, "auto, always, never");
  options.decorations = *when;
  return {};
}

// Stores nothing, but keeps the signature that the option table calls; "always" gets its own
// message because it names the program to run instead.
Checked parse_paging(std::string_view value, Options&) {
  if (value == "always") {
    return fail(
        "--paging=always: tinct does not page; run tinct-scrivel FILE to page a file "
        "(allowed: never, auto)");
  }
  if (value != "never" && value != "auto") return invalid("--paging", value, "never, auto");
  return {};
}

Checked parse_line_range(std::string_view value, Options& options) {
  const auto range = parse_range(value);
  if (!range) {
    return invalid("--line-range", value, "A:B, A:, :B or N, with lines counted from 1");
  }
  // Ranges are kept as given, in any order and overlapping; merged_ranges sorts and joins them
  // before printing.
  options.ranges.push_back(*range);
  return {};
}

Checked parse_tabs(std::string_view value, Options& options) {
  const auto tabs = parse_number<unsigned>(value, 1, kMaxTabWidth);
  if (!tabs) return invalid("--tabs", value, fmt::format("a number from 1 to {}", kMaxTabWidth));
  options.tab_width = *tabs;
  return {};
}

Checked parse_jobs(std::string_view value, Options& options) {
  const auto jobs = parse_number<unsigned>(value, 1, kMaxJobs);
  if (!jobs) return invalid("--jobs", value, fmt::format("a number from 1 to {}", kMaxJobs));
  options.jobs = *jobs;
  return {};
}

// Takes any text, even an empty one: "--theme=" sets an empty name, which differs from leaving the
// theme unset.
Checked parse_theme(std::string_view value, Options& options) {
  options.theme = std::string(value);
  return {};
}

Checked parse_language(std::string_view value, Options& options) {
  options.language = std::string(value);
  return {};
}

// The options that take a value, as "--name=VALUE" or "--name VALUE" (and the short ones as
// "-l NAME" or "-lNAME").
struct ValueOption {
  std::string_view name;
  Checked (*apply)(std::string_view value, Options& options);
};
// Two spellings of an option are two rows with the same function, which reports under the long
// name: "-j0" fails as "--jobs: invalid value '0'".
constexpr ValueOption kValueOptions[] = {
    {"--style", parse_style},
    {"--wrap", parse_wrap},
    {"--terminal-width", parse_width},
    {"--color", parse_color},
    {"--decorations", parse_decorations},
    {"--paging", parse_paging},
    {"--theme", parse_theme},
    {"--language", parse_language},
    {"-l", parse_language},
    {"--line-range", parse_line_range},
    {"--tabs", parse_tabs},
    {"--jobs", parse_jobs},
    {"-j", parse_jobs},
};

// The pointer is into the constant table, so it stays valid for the whole run; null means no such
// option.
const ValueOption* find_value_option(std::string_view name) {
  for (const auto& option : kValueOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Applies an option without a value; false when `arg` is none of them.
bool apply_flag(std::string_view arg, Options& options) {
  if (arg == "--force-colorization") {
    // Sets the same two fields as --color and --decorations, so order counts: a --color=never
    // after it turns colour off and leaves the decorations on.
    options.color = When::Always;
    options.decorations = When::Always;
  } else if (arg == "--help" || arg == "-h") {
    // Reading goes on after an action: the last one given wins, and a mistake further along is
    // still an error.
    options.action = Action::Help;
  } else if (arg == "--version") {
    options.action = Action::Version;
  } else if (arg == "--list-themes") {
    options.action = Action::ListThemes;
  } else if (arg == "--list-languages") {
    options.action = Action::ListLanguages;
  } else if (arg == "--no-cache") {
    options.cache = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

scrivel::Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is a file name, and so is an empty argument. After "--", even "--help" is one.
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (apply_flag(arg, options)) continue;

    std::string_view name = arg, value;
    // Kept apart from `value` because an attached value may be empty: "--theme=" must not take the
    // next argument.
    bool has_value = false;
    // Splits at the first equals sign, so a value may contain more of them. Short options do not
    // split there: "-l=cpp" gives the value "=cpp".
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    } else if ((arg.starts_with("-l") || arg.starts_with("-j")) && arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      has_value = true;
    }
    const ValueOption* option = find_value_option(name);
    if (option == nullptr) {
      return fail(fmt::format("unknown option '{}' (see tinct --help)", visible(name)));
    }
    if (!has_value) {
      if (i + 1 == args.size()) return fail(fmt::format("{}: missing value", name));
      // Takes the next argument whatever it looks like, so "--theme --help" asks for a theme
      // called "--help". The increment keeps the loop from reading it again.
      value = args[++i];
    }
    if (auto applied = option->apply(value, options); !applied) {
      return scrivel::fail(applied.error());
    }
  }
  return options;
}

std::string help_text() {
  // The limits and defaults here are plain text, so a change to kMaxTabWidth, kMaxJobs or a
  // default in Options has to be made here as well.
  return R"(Usage: tinct [OPTIONS] [--] [FILE...]
Prints files with syntax highlighting, line numbers and a frame. FILE "-", or no FILE, reads
standard input. Into a file or a pipe, unless colour or decorations are asked for, the files are
printed as they are, like cat.

Options:
  --style=LIST           components, comma-separated: numbers, grid, header, snip;
                         or the presets full (all four, the default) and plain (none)
  --wrap=MODE            character (break long lines at the width; also auto) or never
  --terminal-width=N     lay out for N columns (1 to 65535; default: the terminal's width,
                         else COLUMNS, else 80)
  --color=WHEN           auto (when standard output is a terminal and NO_COLOR is unset),
                         always or never
  --decorations=WHEN     auto (when standard output is a terminal), always or never: the
                         parts of --style, else none
  --force-colorization   the same as --color=always --decorations=always
  --paging=WHEN          never or auto; tinct itself never pages (use tinct-scrivel)
  --theme=NAME           colour theme (default: TINCT_THEME, else a dark theme)
  --list-themes          list the themes
  -l, --language=NAME    language by name, file extension or file name, in any letter case
                         (default: from the file name, else the content)
  --list-languages       list the languages with their file patterns
  --line-range=A:B       print only lines A to B (A: and :B leave one end open; repeatable)
  --tabs=N               tab width (1 to 64, default 4)
  -j, --jobs=N           highlight on N threads (1 to 1024; default: one per CPU tinct may
                         run on); the output is the same for every N
  --no-cache             neither load nor store highlighted files in the cache (also
                         TINCT_CACHE=off; TINCT_CACHE_DIR, default ~/.cache/tinct)
  -h, --help             print this help
  --version              print the version

Colours are 24-bit when COLORTERM is truecolor or 24bit, otherwise from the 256-colour palette.
Exit status: 0 on success, 1 when a file could not be read, 2 on a usage error.
)";
}

}  // namespace tinct
