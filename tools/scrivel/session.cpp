// SPDX-License-Identifier: MIT
// Reading the shown input in slices on the pager's loop, laying its lines out as rows, and
// following a file at its end.
#include "session.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "scrivel/lines.hpp"

namespace scrivel_program {
namespace {

using scrivel::PagerHandle;

bool filtered_out(Session& session, std::string_view line) {
  return session.filter && !session.filter->shows(line);
}

// A display line that came: into the pager's rows, or into the input's lines and, when the
// filter shows it, the pager's rows too.
void add_line(PagerHandle& handle, Session& session, std::string_view line) {
  Document& document = session.shown();
  ++document.count;
  if (document.in_pager) {
    session.rows.append(handle, document.joins, line, handle.line_count() + 1, session.layout);
    return;
  }
  document.lines.append(line);
  if (!filtered_out(session, line)) {
    session.rows.append(handle, document.joins, line, document.lines.size(), session.layout);
  }
}

// +N once line N has come, or once the input has ended without it (the last page then).
void go_to_start_line(PagerHandle& handle, Session& session, bool ended) {
  if (!session.start_line) return;
  if (!ended && handle.line_count() < *session.start_line) return;
  handle.set_top_place({*session.start_line - 1, 0});
  session.start_line.reset();
}

void end_feed(Session& session) {
  if (!session.feed_open) return;
  session.feed.end();
  session.feed_open = false;
}

// The shown input was read to its end or stopped: its progress row goes, and when it is the
// first, what waited for its end goes on.
void input_read(PagerHandle& handle, Session& session) {
  session.shown().read_through = true;
  end_feed(session);
  if (session.current != 0) return;
  session.keys->hold_typed = false;
  go_to_start_line(handle, session, true);
}

void stop_watching(PagerHandle& handle, Session& session) {
  if (session.watch) handle.unwatch(*session.watch);
  session.watch.reset();
}

// Control+C stopped the shown input: what came stays, and it is read no more. A file paged in
// place keeps its source, which pages it again once no filter is in force.
bool stopped_by_reader(PagerHandle& handle, Session& session) {
  if (!session.feed_open || !session.feed.stopped()) return false;
  stop_watching(handle, session);
  Document& document = session.shown();
  if (document.in_place) {
    document.stopped = true;
  } else {
    document.source.reset();
  }
  input_read(handle, session);
  show_footer(handle, session);
  return true;
}

void read_slice(PagerHandle& handle, Session& session);

// The lines a read brought beyond one slice are laid out a slice a turn of the loop, keys served
// between, whether or not the input has more meanwhile.
void take_held_lines(PagerHandle& handle, Session& session) {
  if (session.slice_due) return;
  session.slice_due = true;
  handle.run_after(std::chrono::milliseconds(0), [&session](PagerHandle& h) {
    session.slice_due = false;
    if (!session.watch) return h.nothing_changed();
    read_slice(h, session);
  });
}

// One slice of the shown input, on the loop. The screen is drawn again for it only when a row
// of it falls on the page or the view follows the end.
void read_slice(PagerHandle& handle, Session& session) {
  Document& document = session.shown();
  if (stopped_by_reader(handle, session)) return;
  if (!document.source || !document.source->reading()) {
    stop_watching(handle, session);
    handle.nothing_changed();
    return;
  }
  const std::uint64_t rows_before = handle.buffer.size();
  const std::uint64_t top_before = handle.scroll;
  const InputSource::Slice slice = document.source->read();
  scrivel::for_each_line(slice.text, [&](std::string_view raw) {
    add_line(handle, session, display_line(raw, session.rules, session.scratch));
  });
  go_to_start_line(handle, session, false);
  bool changed = false;
  if (slice.failure) {
    handle.show_message("Reading failed: " + slice.failure->os_error.message());
    changed = true;
  }
  const auto page = handle.page_height();
  const bool on_page = rows_before < handle.scroll + (page ? *page : 0) + 1;
  if (slice.ended) {
    stop_watching(handle, session);
    // A regular file stays open, to be followed; a pipe has ended for good.
    if (!document.source->is_open()) document.source.reset();
    input_read(handle, session);
    // The end shows where the page reaches it or the start line moves the page; an input that
    // ends far below the page (man's, read whole after its first screen) leaves it as drawn,
    // unless the footer says it has ended.
    if (on_page || handle.scroll != top_before) changed = true;
  }
  if (!changed && handle.buffer.size() > rows_before && (on_page || handle.following())) {
    changed = true;
  }
  if (show_footer(handle, session)) changed = true;
  if (document.source && document.source->holding()) take_held_lines(handle, session);
  if (!changed) handle.nothing_changed();
}

// The shown input, a regular file, given to the pager to page in place through a descriptor of
// its own, under the filter if there is one. The lines read before (by -F) go, and the source
// is back at the file's start, should it be read as any other input after all. False when the
// pager cannot take it; the input is then read as any other, from its start.
bool page_in_place(PagerHandle& handle, Session& session) {
  Document& document = session.shown();
  if (!document.in_place || !document.source) return false;
  const int fd = ::fcntl(document.source->descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0 || !document.source->rewind()) {
    if (fd >= 0) ::close(fd);
    document.in_place = false;
    return false;
  }
  document.lines = scrivel::Lines();
  document.count = 0;
  // The next filter reads it from its start again, with a progress row of its own.
  document.read_through = false;
  document.stopped = false;
  // The content rules are a function of the line alone, so the search's threads make the form
  // too, and find what the reader sees.
  auto display = [rules = session.rules](std::string_view line, std::string& scratch) {
    return display_line(line, rules, scratch);
  };
  if (!handle.page_file_searched_as_shown(fd, display)) {
    ::close(fd);
    document.in_place = false;
    return false;
  }
  handle.set_file_place(document.file_place);
  // The pattern compiled for the session already, with the same case.
  if (session.filter)
    (void)handle.filter_file(session.filter->pattern(), session.filter->inverted());
  return true;
}

}  // namespace

bool paged_in_place(const PagerHandle& handle, const Session& session) {
  return handle.paging_file() && session.documents[session.current].in_place;
}

void show_document(PagerHandle& handle, Session& session) {
  Document& document = session.shown();
  handle.clear_buffer();
  document.joins.clear();
  if (page_in_place(handle, session)) return;
  if (!session.filter) {
    for (const std::string_view line : document.lines) {
      session.rows.append(handle, document.joins, line, handle.line_count() + 1, session.layout);
    }
    document.lines = scrivel::Lines();
    document.in_pager = true;
    return;
  }
  std::uint64_t number = 0;
  for (const std::string_view line : document.lines) {
    ++number;
    if (!filtered_out(session, line)) {
      session.rows.append(handle, document.joins, line, number, session.layout);
    }
  }
  document.in_pager = false;
}

void take_document_back(PagerHandle& handle, Session& session) {
  Document& document = session.shown();
  if (handle.paging_file()) {
    document.file_place = handle.file_place();
    handle.close_file();
  } else if (document.in_pager) {
    take_lines_back(handle, document.joins, session.layout, document.lines);
  } else {
    handle.clear_buffer();
  }
  document.joins.clear();
  document.in_pager = false;
}

void lay_out_again(PagerHandle& handle, Session& session) {
  take_document_back(handle, session);
  show_document(handle, session);
}

bool filter_in_place(PagerHandle& handle, Session& session, std::optional<LineFilter>& filter) {
  if (!paged_in_place(handle, session)) return false;
  session.filter = std::move(filter);
  if (!session.filter) {
    handle.clear_file_filter();
    return true;
  }
  if (auto filtered = handle.filter_file(session.filter->pattern(), session.filter->inverted());
      !filtered) {
    handle.show_message("Bad pattern: " + filtered.error().message);
    return true;
  }
  handle.set_file_place({});
  return true;
}

void start_reading(PagerHandle& handle, Session& session) {
  Document& document = session.shown();
  if (session.watch || !document.source || !document.source->reading()) return;
  if (handle.paging_file() || document.stopped) return;
  if (!document.read_through && !session.feed_open) {
    session.feed = handle.new_feed();
    session.feed_open = true;
  }
  session.watch = handle.watch(document.source->descriptor(),
                               [&session](PagerHandle& h) { read_slice(h, session); });
}

void stop_reading(PagerHandle& handle, Session& session) {
  stop_watching(handle, session);
  end_feed(session);
}

void look_at_inputs(PagerHandle& handle, Session& session) {
  if (stopped_by_reader(handle, session)) return;
  Document& document = session.shown();
  InputSource* source = document.source ? &*document.source : nullptr;
  // The pager follows a file it pages in place itself.
  if (source == nullptr || !source->regular() || source->reading() || !handle.following() ||
      handle.paging_file()) {
    handle.nothing_changed();
    return;
  }
  switch (source->look_again()) {
    case InputSource::Change::None:
      handle.nothing_changed();
      return;
    case InputSource::Change::Grown:
      handle.nothing_changed();
      break;
    case InputSource::Change::Truncated:
      handle.clear_buffer();
      document.joins.clear();
      document.lines.clear();
      document.count = 0;
      document.in_pager = !session.filter;
      handle.show_message("File truncated");
      break;
  }
  start_reading(handle, session);
}

bool shown_input_ended(const PagerHandle& handle, const Session& session) {
  const Document& document = session.documents[session.current];
  return handle.paging_file() || !document.source || !document.source->reading() ||
         document.stopped;
}

std::string progress_text(const Session& session) {
  const Document& document = session.documents[session.current];
  const std::uint64_t lines = document.count;
  if (!document.source || !document.source->reading()) return {};
  std::string text = fmt::format("Reading: {} line{}", lines, lines == 1 ? "" : "s");
  const auto size = document.source->size();
  if (size && *size > 0) {
    const std::uint64_t read = std::min(document.source->bytes_read(), *size);
    fmt::format_to(std::back_inserter(text), " ({}%)", read * 100 / *size);
  }
  return text;
}

}  // namespace scrivel_program
