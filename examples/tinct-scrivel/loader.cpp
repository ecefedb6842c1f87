// One loader run: highlighter, strict UTF-8 check, layout, scroll position kept.
#include "loader.hpp"

#include <fmt/format.h>
#include <utf8cpp/utf8.h>

#include <string>

#include "file_operand.hpp"
#include "interrupt_key.hpp"
#include "process.hpp"
#include "scrivel/fatal.hpp"
#include "scrivel/lines.hpp"

namespace tinct_scrivel {
namespace {

// The highlighter's command line for the given settings and terminal width.
Command highlighter_command(bool full_style, bool wrap, std::uint16_t width,
                            std::string_view file) {
  return {
      "tinct",
      fmt::format("--style={}", full_style ? "full" : "header,grid,snip"),
      "--force-colorization",
      "--paging=never",
      fmt::format("--wrap={}", wrap ? "character" : "never"),
      fmt::format("--terminal-width={}", width),
      file_operand(file),
  };
}

}  // namespace

scrivel::Status check_utf8(std::string_view text) {
  const auto invalid = utf8::find_invalid(text.begin(), text.end());
  if (invalid == text.end()) return {};
  return scrivel::fail(scrivel::Error::of_kind(
      scrivel::ErrorKind::InvalidData,
      fmt::format("invalid UTF-8 at byte offset {}", invalid - text.begin())));
}

void lay_out(scrivel::PagerHandle& handle, std::string_view text) {
  const auto lines = scrivel::split_lines(text);
  if (lines.size() <= 3) return;
  handle.set_header(fmt::format("{}\n{}\n{}\n", lines[0], lines[1], lines[2]));
  for (std::size_t i = 3; i + 1 < lines.size(); ++i) handle.append(lines[i]);
  handle.set_footer(lines.back());
}

void Loader::operator()(scrivel::PagerHandle& handle) const {
  const auto position = handle.scroll_position();
  handle.clear_buffer();
  const auto width = handle.terminal_width();
  const bool wrap = read_flag(*config, &Config::wrap);
  const bool full_style = read_flag(*config, &Config::full_style);

  const std::string output = [&] {
    const InterruptKeyOn interrupt_key;
    return scrivel::must(run_collecting_output(highlighter_command(full_style, wrap, width, file)),
                         "Failed to run 'tinct'");
  }();
  scrivel::must(check_utf8(output), "Could not decode 'tinct' output");
  lay_out(handle, output);
  handle.set_scroll_position(position);
}

}  // namespace tinct_scrivel
