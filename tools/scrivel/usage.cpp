// SPDX-License-Identifier: MIT
// The texts of --help, --version and a usage error, the options' part from their table.
#include "usage.hpp"

#include <fmt/format.h>

#include <iterator>
#include <string_view>

#include "host.hpp"
#include "options.hpp"
#include "scrivel/options.hpp"

namespace scrivel_program {
namespace {

constexpr std::string_view kSynopsis =
    "Usage: scrivel [OPTIONS] [FILE...]\n"
    "Shows the files, or standard input, a screen at a time. FILE \"-\", or no FILE, is standard\n"
    "input; the keys then come from the terminal. Into a file or a pipe the inputs are copied\n"
    "unchanged, like cat. SCRIVEL holds options that come first, as LESS does for less:\n"
    "SCRIVEL=FRX is -F -R -X. \"-+\" before a letter puts that option back to its default.\n";

// The commands after "+", which --help lists after the options.
struct StartHelp {
  std::string_view form;
  std::string_view text;
};
constexpr StartHelp kStartHelp[] = {
    {"+N", "start at line N"},
    {"+/PATTERN", "start at the first line that matches PATTERN"},
    {"+G", "start at the end"},
    {"+F", "start at the end, following what arrives (as F does)"},
    {"--", "the end of the options: every word after it is a FILE"},
};

constexpr std::string_view kExitStatus =
    "Exit status: 0; 1 when a file could not be read or the pager failed; 2 on a usage error.\n";

constexpr std::size_t kTextColumn = 28;
// The width the key list is laid out for.
constexpr std::uint16_t kKeysWidth = 80;

// "  -N, --LINE-NUMBERS        text", a text of several lines indented under its first.
void add_entry(std::string& out, std::string_view form, std::string_view text) {
  fmt::format_to(std::back_inserter(out), "  {:<{}}", form, kTextColumn - 2);
  for (;;) {
    const auto end = text.find('\n');
    out += text.substr(0, end);
    out += '\n';
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
    out.append(kTextColumn, ' ');
  }
}

}  // namespace

std::string usage_text() {
  std::string out(kSynopsis);
  out += "\nOptions:\n";
  for (const OptionHelp& option : option_help()) {
    const std::string form = option.letter != 0
                                 ? fmt::format("-{}, --{}", option.letter, option.name)
                                 : fmt::format("--{}", option.name);
    add_entry(out, form, option.text);
  }
  for (const StartHelp& start : kStartHelp) add_entry(out, start.form, start.text);
  return out;
}

std::string help_text() {
  return usage_text() + "\nKeys:\n" +
         scrivel::format_key_list(scrivel::key_list(pager_options()), kKeysWidth, 2) + "\n" +
         std::string(kExitStatus);
}

std::string version_text() {
  return "scrivel " SCRIVEL_VERSION "\n";
}

}  // namespace scrivel_program
