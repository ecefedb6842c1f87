// SPDX-License-Identifier: MIT
// The viewer's stages in order: argument (or the usage or version asked for), pager, settings read,
// editor, shutdown.
#include "viewer.hpp"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "config.hpp"
#include "fatal.hpp"
#include "file_operand.hpp"
#include "input_copy.hpp"
#include "key_handler.hpp"
#include "loader.hpp"
#include "process.hpp"
#include "scrivel/pager.hpp"
#include "system_calls.hpp"

namespace tinct_scrivel {
namespace {

// The width --help is laid out for.
constexpr std::uint16_t kHelpWidth = 80;

std::string usage() {
  return "Usage: tinct-scrivel FILE\n"
         "       COMMAND | tinct-scrivel [-]\n"
         "\n"
         "Shows FILE (or standard input) highlighted by tinct in a full-screen pager.\n"
         "\n"
         "Keys:\n" +
         scrivel::format_key_list(scrivel::key_list(pager_options()), kHelpWidth, 2) +
         "\nA file named --help or --version is viewed as ./--help or ./--version.\n";
}

constexpr std::string_view kVersion = "tinct-scrivel " SCRIVEL_VERSION "\n";

// The text asked for on standard output, or nothing when the argument is a FILE. Only the
// argument alone asks: with more after it, it is a FILE like any other.
std::optional<std::string> asked_text(std::span<char* const> args) {
  if (args.size() != 2) return std::nullopt;
  const std::string_view argument = args[1];
  if (argument == "--help") return usage();
  if (argument == "--version") return std::string(kVersion);
  return std::nullopt;
}

// The error with a message that says what failed, for main's "Error: " line: an error of the
// system carries none of its own.
scrivel::Error about_standard_output(const scrivel::Error& error) {
  const std::string why = error.is_os_error() ? error.os_error.message() : error.message;
  return scrivel::Error::of_kind(error.kind, "standard output: " + why);
}

// Standard input is what is shown when it is not a terminal and there is FILE "-" or none: keys
// then come from the controlling terminal. Only with a terminal on standard output, where the
// pager can run at all; otherwise the argument is read as it always was.
bool views_standard_input(std::span<char* const> args) {
  if (args.size() >= 2 && std::string_view(args[1]) != "-") return false;
  return ::isatty(STDIN_FILENO) == 0 && ::isatty(STDOUT_FILENO) != 0;
}

void open_in_editor(std::string_view file) {
  const char* editor = std::getenv("EDITOR");
  if (editor == nullptr) fatal_stop("EDITOR not set");
  // The whole value is one program name: no shell splits it at blanks.
  must(run_inheriting_terminal({editor, file_operand(file)}), "Failed to run editor");
}

}  // namespace

// / and ? with an empty pattern repeat the search in place of the next and previous match keys.
// tinct says which rows are which file line, so the place is the file's.
scrivel::PagerOptions pager_options(bool editable) {
  scrivel::PagerOptions options{.sideways_scrolling = true,
                                .page_keys = true,
                                .search = true,
                                .position = true,
                                .help = true,
                                .host_keys = {{"/ Enter", "the next match"},
                                              {"? Enter", "the previous match"},
                                              {"n", "line numbers off and on"},
                                              {"w", "wrapping off and on"}},
                                .line_keys = true,
                                .counts = true,
                                .keep_place = true};
  if (editable) options.host_keys.push_back({"e", "edit the file ($EDITOR)"});
  return options;
}

scrivel::Result<int> run(std::span<char* const> args) {
  const bool standard_input = views_standard_input(args);
  if (args.size() < 2 && !standard_input) {
    return scrivel::fail(scrivel::Error::other("FILE argument missing"));
  }
  if (const auto text = asked_text(args)) {
    if (auto written = write_all(STDOUT_FILENO, *text); !written) {
      return scrivel::fail(about_standard_output(written.error()));
    }
    return EXIT_SUCCESS;
  }
  // tinct names standard input for the FILE "-", as it does when it reads it itself.
  const std::string_view file = standard_input ? "-" : args[1];
  // Read before the pager takes the terminal, so that Ctrl-C still ends a read that does not.
  std::optional<InputCopy> copy;
  if (standard_input) {
    auto read = copy_of_standard_input();
    if (!read) return scrivel::fail(read.error());
    copy.emplace(std::move(*read));
  } else {
    auto read = copy_of_file(file);
    if (!read) return scrivel::fail(read.error());
    if (*read) copy.emplace(std::move(**read));
  }

  SharedConfig config = make_shared_config();
  scrivel::Pager pager;
  pager.set_options(pager_options(!standard_input));
  pager.on_refresh(Loader{config, file, copy ? copy->fd() : -1, standard_input});
  pager.on_keypress(KeyHandler{config, !standard_input});
  if (pager.run()) return EXIT_FAILURE;

  if (read_flag(*config, &Config::open_editor)) open_in_editor(file);
  return EXIT_SUCCESS;
}

}  // namespace tinct_scrivel
