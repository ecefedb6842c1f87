// SPDX-License-Identifier: MIT
// A host of the pager for the tests of a paged file: it opens a file and gives it to the pager,
// with the reading keys on and the options its arguments name.
//
//   file_host [--log=PATH] --file=PATH [--wrap] [--numbers] [--follow] [--quit-if-one-screen]
//             [--case=sensitive|caseless] [--footer=TEXT] [--carets] [--searched-as-shown]
//             [--line=N] [--filter=PATTERN]
//
// --carets shows every control character but the tab in caret notation (ESC as ^[), as the
// display form of each line; with --searched-as-shown the search matches that form too.
// --line=N puts line N (from 0) on top before the first screen. The keys W and # toggle
// wrapping and the line numbers while it runs. With --filter, & shows only the lines that
// PATTERN matches, ! those it does not, and @ every line again; a refused filter is logged.
// The log says "paging" once the file is given, or why it could not be.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scrivel/pager.hpp"

namespace {

void log_line(int fd, std::string_view line) {
  if (fd < 0) return;
  const std::string text = std::string(line) + "\n";
  (void)!::write(fd, text.data(), text.size());
}

// The line with its control characters as carets; the line itself when it has none.
std::string_view in_carets(std::string_view line, std::string& scratch) {
  const auto control = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; };
  if (std::none_of(line.begin(), line.end(), control)) return line;
  scratch.clear();
  for (const char c : line) {
    if (!control(static_cast<unsigned char>(c))) {
      scratch += c;
      continue;
    }
    scratch += '^';
    scratch += static_cast<char>(c ^ 0x40);
  }
  return scratch;
}

}  // namespace

int main(int argc, char** argv) {
  std::string log;
  std::string file;
  std::optional<std::string> footer;
  bool carets = false;
  bool searched_as_shown = false;
  std::optional<std::uint64_t> line;
  std::string filter;
  scrivel::PagerOptions options{.sideways_scrolling = true,
                                .page_keys = true,
                                .search = true,
                                .next_match_key = scrivel::Key::character('n'),
                                .previous_match_key = scrivel::Key::character('N'),
                                .position = true,
                                .line_keys = true,
                                .counts = true};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--log=")) log = arg.substr(6);
    if (arg.starts_with("--file=")) file = arg.substr(7);
    if (arg.starts_with("--footer=")) footer = std::string(arg.substr(9));
    if (arg == "--wrap") options.wrap = true;
    if (arg == "--carets") carets = true;
    if (arg == "--searched-as-shown") searched_as_shown = true;
    if (arg.starts_with("--line=")) line = std::stoull(std::string(arg.substr(7)));
    if (arg.starts_with("--filter=")) filter = arg.substr(9);
    if (arg == "--numbers") options.line_numbers = true;
    if (arg == "--follow") options.follow = true;
    if (arg == "--quit-if-one-screen") options.quit_if_one_screen = true;
    if (arg == "--case=sensitive") options.search_case = scrivel::SearchCase::Sensitive;
    if (arg == "--case=caseless") options.search_case = scrivel::SearchCase::Caseless;
  }
  const int log_fd =
      log.empty() ? -1 : ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  scrivel::Pager pager;
  pager.set_options(options);
  if (footer) pager.handle.set_footer(*footer);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  auto paged = searched_as_shown
                   ? pager.handle.page_file_searched_as_shown(fd, in_carets)
                   : pager.page_file(fd, carets ? scrivel::DisplayLine(in_carets) : nullptr);
  if (!paged) {
    log_line(log_fd, "not paged: " + paged.error().message);
    return 3;
  }
  log_line(log_fd, "paging");
  if (line) pager.on_init([at = *line](scrivel::PagerHandle& handle) { handle.set_file_line(at); });
  pager.on_keypress([wrap = options.wrap, numbers = options.line_numbers, filter, log_fd](
                        scrivel::PagerHandle& handle, scrivel::KeyPress press) mutable {
    if (press.key.is_character(U'W')) handle.set_wrap(wrap = !wrap);
    if (press.key.is_character(U'#')) handle.set_line_numbers(numbers = !numbers);
    if (press.key.is_character(U'&') || press.key.is_character(U'!')) {
      const auto filtered = handle.filter_file(filter, press.key.is_character(U'!'));
      if (!filtered) log_line(log_fd, "not filtered: " + filtered.error().message);
    }
    if (press.key.is_character(U'@')) handle.clear_file_filter();
  });
  return pager.run() ? 1 : 0;
}
