// SPDX-License-Identifier: MIT
// The host's callbacks: the file keys, the pattern of `&`, the bottom row, the start, and the
// layout kept at the terminal's width.
#include "host.hpp"

#include <fmt/format.h>
#include <unistd.h>
#include <utf8proc.h>

#include <chrono>
#include <utility>

#include "scrivel/base/system_io.hpp"
#include "session.hpp"

namespace scrivel_program {
namespace {

using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;
using scrivel::PagerHandle;

constexpr std::string_view kReverseOn = "\x1b[7m";
constexpr std::string_view kReverseOff = "\x1b[27m";
constexpr std::chrono::milliseconds kLookEvery{100};
// The progress row waits this long: man's page, read whole a few milliseconds after its first
// screen, is then drawn once.
constexpr std::chrono::milliseconds kProgressAfter{250};

std::uint16_t width_of(const PagerHandle& handle) {
  const auto size = handle.terminal_size();
  return size ? size->columns : 80;
}

// Puts the shown input's place aside and its lines back, and shows input `index` where it was
// left.
void switch_to(PagerHandle& handle, Session& session, std::size_t index) {
  if (index == session.current) return;
  Document& from = session.shown();
  from.place = handle.top_place();
  from.column = handle.column;
  stop_reading(handle, session);
  take_document_back(handle, session);
  session.current = index;
  show_document(handle, session);
  Document& to = session.shown();
  // A file paged in place is back on its own place already.
  if (!handle.paging_file()) handle.set_top_place(to.place);
  handle.column = to.column;
  start_reading(handle, session);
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

// Whether the first line of the shown file, as far as one slice reaches, matches the pattern of
// +/PATTERN, as the search would see it.
bool first_file_line_matches(Session& session) {
  const Document& document = session.shown();
  if (!document.source) return false;
  auto filter = LineFilter::compile(session.start_pattern, false, session.search_case);
  if (!filter) return false;
  std::string bytes(kInputRead, '\0');
  const ssize_t n = scrivel::retry_interrupted(
      [&] { return ::pread(document.source->descriptor(), bytes.data(), bytes.size(), 0); });
  if (n < 0) return false;
  bytes.resize(static_cast<std::size_t>(n));
  std::string_view line(bytes);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return filter->shows(display_line(line, session.rules, session.scratch));
}

// The search of +/PATTERN, typed for the reader, starts after the first line, as every search
// does; less's counts the first line too. So once it is done the first line is looked at: when
// it matches, the view goes back to it. A search that moved nothing (no match, or a bad pattern)
// is typed once more, so that its message is what the bottom row shows.
void after_start_search(PagerHandle& handle, Session& session) {
  if (handle.paging_file()) {
    if (first_file_line_matches(session)) {
      handle.set_file_place({});
    } else if (handle.file_place() == scrivel::FilePlace{}) {
      type_search(*session.keys, session.start_pattern, Command::None);
    }
    return;
  }
  if (!handle.search_matches(0, 1).empty()) {
    handle.set_scroll_position(0);
  } else if (handle.scroll_position() == 0) {
    type_search(*session.keys, session.start_pattern, Command::None);
  }
}

// Enter after "&PATTERN": "&" alone shows every line again, "&!PATTERN" those that do not match.
// The top goes to the first line shown; for a file paged in place once every line shows again,
// to the line the filter had on top, or where the file was before the filter when it showed
// none.
void apply_filter(PagerHandle& handle, Session& session) {
  std::string_view pattern = session.keys->pattern;
  const bool invert = pattern.starts_with('!');
  if (invert) pattern.remove_prefix(1);
  std::optional<LineFilter> filter;
  if (!pattern.empty()) {
    auto compiled = LineFilter::compile(pattern, invert, session.search_case);
    if (!compiled) {
      handle.show_message("Bad pattern: " + compiled.error().message);
      return;
    }
    filter = std::move(*compiled);
  }
  if (filter_in_place(handle, session, filter)) return;
  stop_reading(handle, session);
  take_document_back(handle, session);
  session.filter = std::move(filter);
  show_document(handle, session);
  if (!handle.paging_file()) handle.set_top_place({0, 0});
  start_reading(handle, session);
}

void run_command(PagerHandle& handle, Session& session, Command command) {
  const std::size_t last = session.documents.size() - 1;
  switch (command) {
    case Command::NextFile:
      if (session.current == last) {
        handle.show_message("No next file");
      } else {
        switch_to(handle, session, session.current + 1);
      }
      break;
    case Command::PreviousFile:
      if (session.current == 0) {
        handle.show_message("No previous file");
      } else {
        switch_to(handle, session, session.current - 1);
      }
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
    case Command::ToggleChop:
    case Command::ToggleNumbers: {
      bool& option = command == Command::ToggleChop ? session.layout.wrap : session.layout.numbers;
      if (handle.paging_file()) {
        option = !option;
      } else {
        // The layout changes under the place the reader had.
        const scrivel::Place place = handle.top_place();
        take_document_back(handle, session);
        option = !option;
        show_document(handle, session);
        handle.set_top_place(place);
      }
      // The pager lays a file out itself, whenever one is shown.
      handle.set_wrap(session.layout.wrap);
      handle.set_line_numbers(session.layout.numbers);
      break;
    }
    case Command::FilterEdit:
      handle.set_footer("&" + session.keys->pattern);
      return;
    case Command::Filter:
      apply_filter(handle, session);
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
  if (press.key.is_character(U'-')) {
    keys.dash = true;
    handle.set_footer("-");
  }
  if (press.key.is_character(U'&')) {
    keys.filter_prompt = true;
    keys.pattern.clear();
    handle.set_footer("&");
  }
}

// A new width lays a wrapped input out again; the pager puts the top back on its place.
void on_refresh(PagerHandle& handle, Session& session) {
  const std::uint16_t width = width_of(handle);
  if (width == session.layout.width) return;
  session.layout.width = width;
  // Cut lines are one row each at any width, and the pager wraps a file it pages itself.
  if (session.layout.wrap && !handle.paging_file()) lay_out_again(handle, session);
}

void start_at(PagerHandle& handle, Session& session, const Start& start) {
  CommandKeys& keys = *session.keys;
  switch (start.at) {
    case Start::At::Top:
      break;
    case Start::At::Line:
      session.start_line = start.line;
      break;
    case Start::At::Match:
      session.start_pattern = start.pattern;
      type_search(keys, start.pattern, Command::MatchOnFirstLine);
      break;
    case Start::At::End:
      keys.typed.push_back({KeyPress{Key::End}});
      break;
    case Start::At::Follow:
      handle.follow();
      break;
  }
}

std::string_view shown_title(const std::string& title) {
  return title.empty() ? "(standard input)" : std::string_view(title);
}

}  // namespace

std::string footer_text(const std::string& title, std::size_t index, std::size_t count,
                        const std::string* next) {
  if (count == 1 && title.empty() && !next) return ":";
  std::string text(kReverseOn);
  if (count == 1 && next) {
    text += "(END)";
  } else {
    text += shown_title(title);
    if (count > 1) fmt::format_to(std::back_inserter(text), " (file {} of {})", index + 1, count);
    if (next) text += " (END)";
    if (next && !next->empty()) fmt::format_to(std::back_inserter(text), " - Next: {}", *next);
  }
  text += kReverseOff;
  return text;
}

bool show_footer(PagerHandle& handle, const Session& session) {
  const CommandKeys& keys = *session.keys;
  if (keys.colon || keys.dash || keys.filter_prompt) return false;
  const std::size_t count = session.documents.size();
  const std::size_t index = session.current;
  const bool at_end = shown_input_ended(handle, session) && handle.end_on_screen();
  // Of the input after this one, its name; of the last, none.
  std::string next_title;
  if (index + 1 < count) next_title = shown_title(session.documents[index + 1].title);
  std::string text =
      footer_text(session.documents[index].title, index, count, at_end ? &next_title : nullptr);
  if (handle.footer && handle.footer->size() == 1 && handle.footer->front() == text) return false;
  handle.set_footer(text);
  return true;
}

scrivel::PagerOptions pager_options(const Options& options) {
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
                        {"-S", "long lines cut or wrapped"},
                        {"-N", "line numbers on or off"},
                        {"&pattern", "only the lines that match (&!pattern: that do not)"},
                        {"&", "every line again"},
                        {":q", "quit"}},
          .line_keys = true,
          .counts = true,
          .keep_place = true,
          .follow = true,
          .mouse_wheel = options.mouse,
          .main_screen = options.no_alternate_screen,
          .search_case = options.search_case,
          .wrap = !options.chop_long_lines,
          .line_numbers = options.line_numbers,
          .file_match_count = true,
          .progress_after = kProgressAfter,
          .scroll_in_place = true};
}

scrivel::Pager make_pager(std::vector<Input> inputs, const Options& options) {
  auto session = std::make_shared<Session>();
  for (Input& input : inputs) {
    const std::uint64_t count = input.lines.size();
    session->documents.push_back({.title = std::move(input.title),
                                  .source = std::move(input.source),
                                  .lines = std::move(input.lines),
                                  .count = count,
                                  .in_place = input.in_place});
  }
  session->rules = {.colour = options.colour, .hyperlinks = options.hyperlinks};
  session->layout = {.wrap = !options.chop_long_lines, .numbers = options.line_numbers};
  session->search_case = options.search_case;

  scrivel::Pager pager(command_terminal(scrivel::real_terminal(), session->keys));
  pager.set_options(pager_options(options));
  const Document& first = session->documents.front();
  if (!first.in_place && first.source && first.source->reading()) {
    session->feed = pager.feed();
    session->feed_open = true;
    session->keys->hold_typed = true;
  }
  pager.on_init([session, start = options.start](PagerHandle& handle) {
    session->layout.width = width_of(handle);
    show_document(handle, *session);
    // The footer's row is no part of the page that +N and +G place the top on.
    show_footer(handle, *session);
    start_at(handle, *session, start);
    if (session->start_line && handle.paging_file()) {
      handle.set_file_line(*session->start_line - 1);
      session->start_line.reset();
    } else if (session->start_line && !session->feed_open) {
      handle.set_top_place({*session->start_line - 1, 0});
      session->start_line.reset();
    }
    start_reading(handle, *session);
    show_footer(handle, *session);
    handle.run_every(kLookEvery, [session](PagerHandle& h) { look_at_inputs(h, *session); });
  });
  pager.on_refresh([session](PagerHandle& handle) { on_refresh(handle, *session); });
  pager.on_view_change([session](PagerHandle& handle) { show_footer(handle, *session); });
  pager.on_keypress(
      [session](PagerHandle& handle, KeyPress press) { on_key(handle, *session, press); });
  pager.on_progress([session](const scrivel::Progress&) { return progress_text(*session); });
  return pager;
}

}  // namespace scrivel_program
