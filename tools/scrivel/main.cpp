// SPDX-License-Identifier: MIT
// scrivel [OPTIONS] [FILE...]: the pager program, from its options to its exit status.
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content.hpp"
#include "host.hpp"
#include "input_source.hpp"
#include "inputs.hpp"
#include "one_screen.hpp"
#include "options.hpp"
#include "scrivel/base/system_io.hpp"
#include "usage.hpp"

namespace scrivel_program {
namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

void to_standard_error(std::string_view text) {
  // Nothing is left to tell when standard error itself cannot be written.
  (void)scrivel::write_all(STDERR_FILENO, text);
}

int print(std::string_view text) {
  return scrivel::write_all(STDOUT_FILENO, text) ? EXIT_SUCCESS : kFailure;
}

// Into a file or a pipe: every input as it is, one after another, as cat copies them.
int copy_all(const std::vector<std::string>& names) {
  int status = EXIT_SUCCESS;
  for (const std::string& name : names) {
    if (auto copied = copy_input(name, STDOUT_FILENO); !copied) {
      if (copied.error().output) return kFailure;
      to_standard_error(input_error_line(name, copied.error().error));
      status = kFailure;
    }
  }
  return status;
}

// On a terminal: the inputs that could be opened, paged while they are read; the reasons for
// the others on standard error, before the pager when none could be opened, else after it.
int page_all(const std::vector<std::string>& names, const Options& options) {
  std::vector<Input> inputs;
  std::string errors;
  for (const std::string& name : names) {
    auto source = InputSource::open(name);
    if (!source) {
      errors += input_error_line(name, source.error());
      continue;
    }
    const bool in_place = name != kStandardInput && source->regular();
    inputs.push_back({.title = name == kStandardInput ? std::string() : printable_name(name),
                      .source = std::move(*source),
                      .in_place = in_place});
  }
  int status = errors.empty() ? EXIT_SUCCESS : kFailure;
  if (inputs.empty()) {
    to_standard_error(errors);
    return kFailure;
  }
  // One input that fits on the rows above the bottom row is printed: it is read until it ends
  // or has gone past them, before the terminal is taken.
  if (options.quit_if_one_screen && inputs.size() == 1) {
    const ContentRules rules{.colour = options.colour, .hyperlinks = options.hyperlinks};
    const scrivel::TerminalSize size = output_terminal_size();
    const auto fits = read_while_it_fits(inputs.front(), rules, options.line_numbers, size.columns,
                                         size.rows - 1u);
    if (!fits) {
      errors += input_error_line(names.front(), fits.error());
      status = kFailure;
    }
    if (!fits || *fits) {
      const bool printed =
          print_lines(inputs.front().lines, STDOUT_FILENO, options.line_numbers).has_value();
      to_standard_error(errors);
      return printed ? status : kFailure;
    }
  }
  scrivel::Pager pager = make_pager(std::move(inputs), options);
  const bool failed = pager.run();
  to_standard_error(errors);
  return failed ? kFailure : status;
}

int run(std::span<char* const> argv) {
  const std::vector<std::string_view> args(argv.begin() + 1, argv.end());
  const char* environment = std::getenv("SCRIVEL");
  const auto options = parse_options(environment != nullptr ? environment : "", args);
  if (!options) {
    to_standard_error("scrivel: " + options.error().message + "\n\n" + usage_text());
    return kUsageError;
  }
  if (options->action == Action::Help) return print(help_text());
  if (options->action == Action::Version) return print(version_text());

  if (options->files.empty() && ::isatty(STDIN_FILENO) == 1) {
    to_standard_error("Missing filename (\"scrivel --help\" for help)\n");
    return kFailure;
  }
  const std::vector<std::string> names = options->files.empty()
                                             ? std::vector<std::string>{std::string(kStandardInput)}
                                             : options->files;
  if (::isatty(STDOUT_FILENO) != 1) return copy_all(names);
  return page_all(names, *options);
}

}  // namespace
}  // namespace scrivel_program

int main(int argc, char** argv) {
  return scrivel_program::run(std::span(argv, static_cast<std::size_t>(argc)));
}
