// SPDX-License-Identifier: MIT
// scrivel [OPTIONS] [FILE...]: the pager program, from its options to its exit status.
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document.hpp"
#include "host.hpp"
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

// On a terminal: the inputs that could be read, paged; the reasons for the others on standard
// error, before the pager when none could be read, else after it.
int page_all(const std::vector<std::string>& names, const Options& options) {
  const ContentRules rules{.colour = options.colour, .hyperlinks = options.hyperlinks};
  std::vector<ShownInput> inputs;
  std::string errors;
  for (const std::string& name : names) {
    auto text = read_input(name);
    if (!text) {
      errors += input_error_line(name, text.error());
      continue;
    }
    inputs.push_back({.title = name == kStandardInput ? std::string() : printable_name(name),
                      .lines = display_lines(*text, rules, options.line_numbers)});
  }
  const int read_status = errors.empty() ? EXIT_SUCCESS : kFailure;
  if (inputs.empty()) {
    to_standard_error(errors);
    return kFailure;
  }
  // One screen takes the rows above the bottom row.
  if (options.quit_if_one_screen && inputs.size() == 1) {
    const scrivel::TerminalSize size = output_terminal_size();
    if (fits(inputs.front().lines, size.columns, size.rows - 1u)) {
      const bool printed = print_lines(inputs.front().lines, STDOUT_FILENO).has_value();
      to_standard_error(errors);
      return printed ? read_status : kFailure;
    }
  }
  scrivel::Pager pager = make_pager(std::move(inputs), options.start);
  const bool failed = pager.run();
  to_standard_error(errors);
  return failed ? kFailure : read_status;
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
