// SPDX-License-Identifier: MIT
// The host's callbacks and what they share: the inputs, which one the pager holds, and the
// command keys; an input's lines move into the pager and back, never copied.
#include "host.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <utility>

namespace scrivel_program {
namespace {

using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;
using scrivel::PagerHandle;

constexpr std::string_view kReverseOn = "\x1b[7m";
constexpr std::string_view kReverseOff = "\x1b[27m";

struct Session {
  std::vector<ShownInput> inputs;
  std::size_t current = 0;  // the input whose lines the pager holds
  std::shared_ptr<CommandKeys> keys = std::make_shared<CommandKeys>();
  std::string start_pattern;  // +/PATTERN, typed again when its search moved nothing
};

void show_footer(PagerHandle& handle, const Session& session) {
  const ShownInput& input = session.inputs[session.current];
  handle.set_footer(footer_text(input.title, session.current, session.inputs.size()));
}

// Puts the current input's lines and place back, and brings those of input `index` in.
void switch_to(PagerHandle& handle, Session& session, std::size_t index) {
  if (index == session.current) return;
  ShownInput& from = session.inputs[session.current];
  from.scroll = handle.scroll;
  from.column = handle.column;
  std::swap(handle.buffer, from.lines);
  session.current = index;
  ShownInput& to = session.inputs[index];
  std::swap(handle.buffer, to.lines);
  handle.scroll = to.scroll;
  handle.column = to.column;
}

bool plain(KeyPress press) {
  return !contains(press.modifiers, Modifiers::Control) &&
         !contains(press.modifiers, Modifiers::Alt);
}

// The key presses that type "/", `pattern` and Enter, then the carrier of `after`, if any.
void type_search(CommandKeys& keys, std::string_view pattern, Command after) {
  keys.typed.push_back({KeyPress{Key::character(U'/')}});
  for (std::size_t at = 0; at < pattern.size();) {
    utf8proc_int32_t code_point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(pattern.data() + at),
                         static_cast<utf8proc_ssize_t>(pattern.size() - at), &code_point);
    if (length <= 0) break;
    at += static_cast<std::size_t>(length);
    keys.typed.push_back({code_point == '\t'
                              ? KeyPress{Key::Tab}
                              : KeyPress{Key::character(static_cast<char32_t>(code_point))}});
  }
  keys.typed.push_back({KeyPress{Key::Enter}});
  if (after != Command::None) keys.typed.push_back({kCommandCarrier, after});
}

// The search of +/PATTERN, typed for the reader, starts after the first line, as every search
// does; less's counts the first line too. So once it is done the first line is looked at: when
// it matches, the view goes back to it. A search that moved nothing (no match, or a bad pattern)
// is typed once more, so that its message is what the bottom row shows.
void after_start_search(PagerHandle& handle, Session& session) {
  if (!handle.search_matches(0, 1).empty()) {
    handle.set_scroll_position(0);
  } else if (handle.scroll_position() == 0) {
    type_search(*session.keys, session.start_pattern, Command::None);
  }
}

void run_command(PagerHandle& handle, Session& session, Command command) {
  const std::size_t last = session.inputs.size() - 1;
  switch (command) {
    case Command::NextFile:
      switch_to(handle, session, std::min(session.current + 1, last));
      break;
    case Command::PreviousFile:
      switch_to(handle, session, session.current > 0 ? session.current - 1 : 0);
      break;
    case Command::FirstFile:
      switch_to(handle, session, 0);
      break;
    case Command::Quit:
      handle.quit();
      break;
    case Command::MatchOnFirstLine:
      after_start_search(handle, session);
      break;
    case Command::Cancel:
    case Command::None:
      break;
  }
  show_footer(handle, session);
}

void on_key(PagerHandle& handle, Session& session, KeyPress press) {
  CommandKeys& keys = *session.keys;
  if (press == kCommandCarrier && keys.command != Command::None) {
    run_command(handle, session, std::exchange(keys.command, Command::None));
    return;
  }
  if (!plain(press)) return;
  if (press.key.is_character(U']')) run_command(handle, session, Command::NextFile);
  if (press.key.is_character(U'[')) run_command(handle, session, Command::PreviousFile);
  if (press.key.is_character(U':')) {
    keys.colon = true;
    handle.set_footer(":");
  }
}

}  // namespace

std::string footer_text(const std::string& title, std::size_t index, std::size_t count) {
  if (count == 1 && title.empty()) return ":";
  std::string text(kReverseOn);
  text += title.empty() ? "(standard input)" : title;
  if (count > 1) fmt::format_to(std::back_inserter(text), " (file {} of {})", index + 1, count);
  text += kReverseOff;
  return text;
}

scrivel::PagerOptions pager_options() {
  return {.sideways_scrolling = true,
          .page_keys = true,
          .search = true,
          .next_match_key = Key::character(U'n'),
          .previous_match_key = Key::character(U'N'),
          .position = true,
          .help = true,
          .host_keys = {{"], :n", "the next file"},
                        {"[, :p", "the previous file"},
                        {":x", "the first file"},
                        {":q", "quit"}}};
}

scrivel::Pager make_pager(std::vector<ShownInput> inputs, const Start& start) {
  auto session = std::make_shared<Session>();
  session->inputs = std::move(inputs);
  CommandKeys& keys = *session->keys;
  std::uint64_t first_line = 0;
  switch (start.at) {
    case Start::At::Top:
      break;
    case Start::At::Line:
      // Past the end, the last page.
      if (start.line <= session->inputs.front().lines.size()) {
        first_line = start.line - 1;
      } else {
        keys.typed.push_back({KeyPress{Key::End}});
      }
      break;
    case Start::At::Match:
      session->start_pattern = start.pattern;
      type_search(keys, start.pattern, Command::MatchOnFirstLine);
      break;
    case Start::At::End:
    case Start::At::Follow:
      keys.typed.push_back({KeyPress{Key::End}});
      break;
  }

  scrivel::Pager pager(command_terminal(scrivel::real_terminal(), session->keys));
  pager.set_options(pager_options());
  pager.on_init([session, first_line](PagerHandle& handle) {
    std::swap(handle.buffer, session->inputs[session->current].lines);
    handle.set_scroll_position(first_line);
    show_footer(handle, *session);
  });
  pager.on_keypress(
      [session](PagerHandle& handle, KeyPress press) { on_key(handle, *session, press); });
  return pager;
}

}  // namespace scrivel_program
