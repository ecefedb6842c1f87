// SPDX-License-Identifier: MIT
// One loader run: highlighter, strict UTF-8 check and layout in one pass, scroll position kept.
#include "loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "failure_line.hpp"
#include "fatal.hpp"
#include "file_operand.hpp"
#include "interrupt_key.hpp"
#include "process.hpp"
#include "row_map.hpp"
#include "scrivel/lines.hpp"
#include "scrivel/terminal.hpp"
#include "utf8_check.hpp"

namespace tinct_scrivel {
namespace {

// The highlighter's command line for the given settings and terminal width; `operand` is FILE
// as tinct gets it.
Command highlighter_command(bool full_style, bool wrap, std::uint16_t width, std::string operand) {
  return {
      "tinct",
      fmt::format("--style={}", full_style ? "full" : "header,grid,snip"),
      "--force-colorization",
      "--paging=never",
      fmt::format("--wrap={}", wrap ? "character" : "never"),
      fmt::format("--terminal-width={}", width),
      std::move(operand),
  };
}

// Output is checked and laid out a window at a time, each window ending after a line feed:
// its bytes come from memory once, and its pages can go back before the next window.
constexpr std::size_t kWindowBytes = 1 << 20;

scrivel::Status invalid_at(std::size_t offset) {
  return scrivel::fail(scrivel::Error::of_kind(
      scrivel::ErrorKind::InvalidData, fmt::format("invalid UTF-8 at byte offset {}", offset)));
}

// The end of the window that starts at `start`: just after its last line feed, or after the
// first one past it when a line is longer than a window.
std::size_t window_end(std::string_view text, std::size_t start) {
  if (text.size() - start <= kWindowBytes) return text.size();
  const auto last = text.rfind('\n', start + kWindowBytes - 1);
  if (last != std::string_view::npos && last >= start) return last + 1;
  const auto next = text.find('\n', start + kWindowBytes);
  return next == std::string_view::npos ? text.size() : next + 1;
}

}  // namespace

scrivel::Status check_utf8(std::string_view text) {
  const auto invalid = first_invalid_utf8(text);
  return invalid == std::string_view::npos ? scrivel::Status{} : invalid_at(invalid);
}

scrivel::Status lay_out(scrivel::PagerHandle& handle, std::string_view text,
                        const std::function<void(std::size_t)>& done_with, ContentMap* map) {
  // A line waits to be placed until the next one shows where it goes: the first three until a
  // fourth shows there is a header at all, every later one until the next shows that it is not
  // the footer.
  std::array<std::string_view, 3> header;
  std::string_view held;
  std::size_t seen = 0;
  std::uint64_t line_before = 0;
  const auto place = [&](std::string_view line) {
    if (seen < 3) {
      header[seen++] = line;
      return;
    }
    if (seen == 3) {
      handle.set_header(fmt::format("{}\n{}\n{}\n", header[0], header[1], header[2]));
      // The content is smaller than the whole output.
      handle.buffer.reserve(0, text.size());
    } else if (map == nullptr) {
      handle.append(held);
    } else {
      // A row of the line before goes on with it; the gutter is the row's prefix.
      const RowRecord record = map->next();
      if (record.line == line_before) {
        handle.append_continuation(held, record.column);
      } else {
        handle.append_line(held, record.column);
      }
      line_before = record.line;
    }
    held = line;
    ++seen;
  };
  std::size_t released = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = window_end(text, start);
    const std::string_view window = text.substr(start, end - start);
    if (const auto invalid = first_invalid_utf8(window); invalid != std::string_view::npos) {
      return invalid_at(start + invalid);
    }
    scrivel::for_each_line(window, place);
    // Everything before the line still held is in the pager.
    const std::size_t done = seen > 3 ? static_cast<std::size_t>(held.data() - text.data()) : 0;
    if (done_with && done > released) done_with(done);
    released = std::max(released, done);
    start = end;
  }
  if (seen > 3) {
    handle.set_footer(held);
    if (done_with) done_with(text.size());
  }
  return {};
}

namespace {

// What tinct is handed besides its command line: the row map's file, and the copy of FILE when
// there is one. A variable the viewer hands nothing for is taken out of tinct's environment.
ChildExtras extras_for(const std::optional<RowMapFile>& map, int input) {
  ChildExtras extras;
  if (map) {
    extras.handed.push_back({map->fd(), "TINCT_ROW_MAP_FD"});
  } else {
    extras.unset.emplace_back("TINCT_ROW_MAP_FD");
  }
  if (input >= 0) {
    extras.handed.push_back({input, "TINCT_INPUT_FD"});
  } else {
    extras.unset.emplace_back("TINCT_INPUT_FD");
  }
  return extras;
}

}  // namespace

void Loader::operator()(scrivel::PagerHandle& handle) const {
  const auto position = handle.scroll_position();
  handle.clear_buffer();
  const auto width = handle.terminal_width();
  const bool wrap = read_flag(*config, &Config::wrap);
  const bool full_style = read_flag(*config, &Config::full_style);
  std::optional<RowMapFile> map = RowMapFile::make();

  CollectedRun run = [&] {
    InterruptKeyOn interrupt_key;
    // A stop while tinct runs is served at once; the terminal comes back raw, so the interrupt
    // key is let through again.
    const auto on_stop = [&interrupt_key] {
      auto suspended = scrivel::suspend_now();
      interrupt_key.again();
      return suspended;
    };
    return must(
        run_collecting_output(
            highlighter_command(full_style, wrap, width, standard_input ? "-" : file_operand(file)),
            on_stop, extras_for(map, input)),
        "Failed to run 'tinct'");
  }();
  OutputBuffer& output = run.output;
  const bool printed = !output.text().empty();
  // With a map that fits the output, the rows go in as the file's lines; without (a tinct that
  // writes none), as rows alone.
  std::optional<ContentMap> content;
  if (map) content = ContentMap::of(map->text(), rows_of(output.text()));
  // Each window's pages go back as soon as its lines are in the pager.
  must(lay_out(
           handle, output.text(), [&output](std::size_t done) { output.release_before(done); },
           content ? &*content : nullptr),
       "Could not decode 'tinct' output");
  // A tinct that failed before it printed a line would leave the page blank: what it said on
  // standard error goes in the footer, the bottom row, so the reader knows why.
  if (!printed && run.ending.failed()) {
    handle.set_footer(failure_line(run.first_error_line, run.ending));
  }
  // The file's lines keep their place by themselves (the pager's keep_place); rows alone keep
  // their number.
  if (!content) handle.set_scroll_position(position);
  // Wrapped lines fit the width: a column kept from a sideways scroll would show them blank.
  if (wrap) handle.column = 0;
}

}  // namespace tinct_scrivel
