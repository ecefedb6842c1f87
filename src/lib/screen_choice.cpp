// SPDX-License-Identifier: MIT
// Taking the screen at once or for the first screen of arriving content, printing content that
// fits instead, and leaving the main screen with the cursor below the last page.
#include "screen_choice.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>

#include "arrivals.hpp"
#include "file_screen.hpp"
#include "line_cut.hpp"
#include "screen.hpp"
#include "streams.hpp"

namespace scrivel {

Status open_screen(Run& run) {
  const PagerOptions& options = run.state.options;
  const ScreenModes modes{.alternate_screen = !options.main_screen,
                          .mouse_reporting = options.mouse_wheel};
  // Before a byte is written: a failed write still leads to giving the screen back.
  run.screen_open = true;
  run.state.drawn.valid = false;
  if (!modes.alternate_screen) {
    const auto size = run.terminal.size();
    if (!size) return fail(size.error());
    // CUP to the bottom row, then a line feed for each row: the rows scroll up and away.
    std::string bytes = fmt::format("\x1b[{};1H", size->rows);
    bytes.append(size->rows, '\n');
    run.terminal.write(bytes);
  }
  const bool plain = modes.alternate_screen && !modes.mouse_reporting;
  if (plain || !run.terminal.enter_screen_with) return run.terminal.enter_screen();
  return run.terminal.enter_screen_with(modes);
}

Result<Next> open_first_screen_when_due(Run& run) {
  const bool coming = input_coming(run.state.streams);
  const auto size = run.terminal.size();
  if (!size) return fail(size.error());
  const std::uint16_t page = page_height(size->rows, run.handle);
  const std::uint64_t lines = run.handle.buffer.size();
  const std::uint64_t top = run.handle.scroll;
  if (run.state.options.quit_if_one_screen && run.state.file) {
    const auto fits = run.state.file->fits(page, file_layout(run.state, size->columns));
    if (!fits) return fail(fits.error());
    if (*fits) {
      if (auto printed = print_one_screen(run); !printed) return fail(printed.error());
      return Next::Quit;
    }
  } else if (run.state.options.quit_if_one_screen) {
    // Until the input has ended or gone past one screen, it may fit: nothing is written.
    if (lines <= page) {
      if (coming) return Next::Wait;
      if (auto printed = print_one_screen(run); !printed) return fail(printed.error());
      return Next::Quit;
    }
  } else if (coming && !(top < lines && lines - top >= page) &&
             Pacing::Clock::now() < run.pacing.began + Pacing::kFirstScreenWait) {
    return Next::Wait;
  }
  if (auto opened = open_screen(run); !opened) return fail(opened.error());
  update_progress(run, true);
  return run.redrawn();
}

Status print_one_screen(Run& run) {
  if (auto off = run.terminal.raw_mode_off(); !off) return off;
  const auto size = run.terminal.size();
  if (!size) return fail(size.error());
  const PagerHandle& handle = run.handle;
  std::string bytes;
  const auto add = [&](std::string_view line) {
    append_cut_line(bytes, line, {0, size->columns});
    bytes += '\n';
  };
  if (handle.header) {
    for (const auto& line : *handle.header) add(line);
  }
  if (run.state.file) {
    if (auto s = append_file_print(bytes, run.state, size->columns); !s) return s;
  } else {
    for (const std::string_view line : handle.buffer) add(line);
  }
  if (handle.footer) {
    for (const auto& line : *handle.footer) add(line);
  }
  // SGR 0: colours the lines leave set would go on into the shell's prompt.
  if (bytes.find('\x1b') != std::string::npos) bytes += "\x1b[0m";
  run.terminal.write(bytes);
  return run.terminal.flush();
}

Status put_cursor_below_page(Run& run) {
  const auto size = run.terminal.size();
  if (!size) return fail(size.error());
  // CUP to the bottom row; a line feed there scrolls the page up by one row.
  run.terminal.write(fmt::format("\x1b[{};1H\r\n", size->rows));
  return run.terminal.flush();
}

}  // namespace scrivel
