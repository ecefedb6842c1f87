// SPDX-License-Identifier: MIT
// The page's actions on a file: every move reads only the lines it passes, the last page is
// found from the end, and what needs the index (a line by number, a count) builds it in parallel.
#include "file_actions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "file_screen.hpp"
#include "file_search.hpp"
#include "screen.hpp"

namespace scrivel {
namespace {

// The terminal's size as the file's rows are laid out in it.
struct Geometry {
  // Rows of the page as page_height gives them, which takes the handle into account beside the
  // terminal's rows.
  std::uint16_t page = 0;
  // The terminal's full width; the width that lines are laid out in is layout.width.
  std::uint16_t columns = 0;
  FileLayout layout;
};

// Asked anew for each action, so that a resize between two keys is taken into account.
Result<Geometry> geometry(const PagerHandle& handle, const detail::PagerState& state,
                          Terminal& terminal) {
  const auto size = terminal.size();
  if (!size) return fail(size.error());
  return Geometry{page_height(size->rows, handle), size->columns,
                  file_layout(state, size->columns)};
}

std::string describe(const Error& error) {
  return error.is_os_error() ? error.os_error.message() : error.message;
}

Status move_down(PagerHandle& handle, detail::PagerState& state, std::uint64_t n,
                 const Geometry& at) {
  FileView& view = *state.file;
  // The last page's top bounds the move. It is found before anything changes, so a failure leaves
  // the top where it was.
  const auto limit = view.last_page(at.page, at.layout);
  if (!limit) return fail(limit.error());
  FileRow top = view.top();
  if (auto moved = view.down(top, n, at.layout, *limit); !moved) return fail(moved.error());
  note_file_top(handle, state, top);
  return {};
}

Status move_up(PagerHandle& handle, detail::PagerState& state, std::uint64_t n,
               const Geometry& at) {
  FileView& view = *state.file;
  // The move works on a copy, and the view's own top changes only once it has succeeded. No limit
  // is passed, unlike in move_down.
  FileRow top = view.top();
  if (auto moved = view.up(top, n, at.layout); !moved) return fail(moved.error());
  note_file_top(handle, state, top);
  return {};
}

// Line `number` (from 1) on top, as far as the last page lets it; past the last line, the last
// page.
Status go_to_line(PagerHandle& handle, detail::PagerState& state, std::uint64_t number,
                  const Geometry& at) {
  FileView& view = *state.file;
  // Lines are numbered from 1 for the reader and from 0 in the index, so 0 and 1 both ask for the
  // first line.
  const auto line = view.lines().line(std::max<std::uint64_t>(number, 1) - 1);
  if (!line) return fail(line.error());
  const auto limit = view.last_page(at.page, at.layout);
  if (!limit) return fail(limit.error());
  // The last page stands for both a line past the end, where `line` is empty, and one too near the
  // end to fill a page below it.
  FileRow top = *limit;
  if (*line && FileRow{**line, 0} < *limit) top = FileRow{**line, 0};
  note_file_top(handle, state, top);
  return {};
}

Status sideways(PagerHandle& handle, detail::PagerState& state, Action action,
                std::optional<std::uint64_t> count, const Geometry& at) {
  // Without a count the step is half the screen, and at least 1 so that a one-column terminal
  // still moves.
  const std::uint64_t half = count.value_or(std::max(at.columns / 2, 1));
  if (action == Action::ColumnsLeft) {
    // Stops at column 0, where the unsigned subtraction would wrap round.
    handle.column = handle.column > half ? handle.column - half : 0;
    return {};
  }
  // A wrapped line has nothing to the right of the screen.
  if (at.layout.wrap) return {};
  const auto longest = longest_file_line(state, at.page, at.columns);
  if (!longest) return fail(longest.error());
  // The furthest column that still fills the width: a longest line of 200 in a width of 80 gives
  // 120. A step of 40 from column 100 then ends at 120, not 140.
  const std::uint64_t limit = *longest > at.layout.width ? *longest - at.layout.width : 0;
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - handle.column;
  // `room` keeps a huge count from overflowing the sum. The outer max keeps the column when it is
  // already past the limit, as after moving to shorter lines: a key to the right must not move
  // left.
  handle.column = std::max(handle.column, std::min(handle.column + std::min(half, room), limit));
  return {};
}

// The file's top after a change of its size: on the first row again when it was cut short.
void after_truncation(PagerHandle& handle, detail::PagerState& state) {
  // Marks, rows and the settled top all describe bytes that may be gone or different now, so they
  // are dropped before the new top is set.
  state.search.marks.forget();
  state.file->forget_rows();
  state.file->numbering_stopped = false;
  state.file->settled.reset();
  // If the first line cannot be read, a default row stands in, so that the top no longer points
  // into the old content.
  const auto first = state.file->lines().first();
  note_file_top(handle, state, first ? FileRow{*first, 0} : FileRow{});
  state.bottom.message = "File truncated";
}

// The first line after `start` (before it, backward) that matches, wrapping round the file.
Result<std::optional<std::uint64_t>> next_match(const FileView& view, const Pattern& pattern,
                                                std::uint64_t start, bool backward,
                                                SearchStop& stop, bool& wrapped) {
  const WorkOptions work{.stop = &stop};
  const FileLines& lines = view.lines();
  const int fd = lines.fd();
  const std::uint64_t size = lines.size();
  const std::uint64_t after = start + 1;
  // Both directions and both legs of the search share one stop, so an interruption also ends the
  // wrapped part.
  const auto find = [&](std::uint64_t begin, std::uint64_t end, bool back) {
    return find_in_file(fd, size, pattern, begin, end, back, work, {}, view.searched_as);
  };
  // The line at `start` is left out here, or repeating a search would find the same line for ever.
  auto found = backward ? find(0, start, true) : find(after, size, false);
  if (!found || *found) return found;
  wrapped = true;
  // The second leg takes in the line at `start` again, so a file whose only match is that line
  // finds it, as a wrapped search. The min keeps the range inside the file when `start` is its
  // last byte.
  return backward ? find(start, size, true) : find(0, std::min(after, size), false);
}

// The row to put on top for a match in the line that starts at `start`: its first, unless the
// line is wrapped and its first match begins on a row that a page from there would not show.
FileRow match_row(const PagerHandle& handle, detail::PagerState& state, const Pattern& pattern,
                  std::uint64_t start) {
  const FileRow first{LinePlace{start, std::nullopt}, 0};
  // Unwrapped, a line is a single row, so its first row is the only choice.
  if (!state.options.wrap) return first;
  const auto at = geometry(handle, state, terminal_of(handle));
  FileView& view = *state.file;
  const auto text = view.read(start);
  // The match is already known, so a failure here costs only the finer placing: the line's first
  // row is used.
  if (!at || !text) return first;
  std::vector<Mark> marks;
  pattern.marks_in(text->text, marks);
  if (marks.empty()) return first;
  const auto starts = view.row_starts(start, text->text, at->layout);
  const std::size_t row = row_holding(starts, marks.front().begin);
  // With a page of 20 rows, a match on row 19 (from 0) is still seen from the line's first row,
  // while one on row 20 puts its own row on top.
  return row < at->page ? first : FileRow{first.line, starts[row]};
}

}  // namespace

// The view's top and handle.scroll must agree, so both are set here. Scroll is a byte position: a
// line at byte 1000 with the row 160 bytes into it gives 1160.
void note_file_top(PagerHandle& handle, detail::PagerState& state, FileRow top) {
  state.file->set_top(top);
  handle.scroll = top.line.start + top.offset;
}

Status scroll_file(PagerHandle& handle, detail::PagerState& state, Action action,
                   Terminal& terminal, std::optional<std::uint64_t> count) {
  const auto at = geometry(handle, state, terminal);
  if (!at) return fail(at.error());
  // A move gives the numbering another chance after it was stopped or failed.
  state.file->numbering_stopped = false;
  switch (action) {
    case Action::LineDown:
      return move_down(handle, state, count.value_or(1), *at);
    case Action::LineUp:
      return move_up(handle, state, count.value_or(1), *at);
    case Action::PageDown:
      // For the page keys a count is a number of rows, not of pages.
      return move_down(handle, state, count.value_or(at->page), *at);
    case Action::PageUp:
      return move_up(handle, state, count.value_or(at->page), *at);
    case Action::HalfPageDown:
    case Action::HalfPageUp: {
      // A count becomes the amount of both keys from then on, as in less.
      if (count) state.half_page = *count;
      // Until a count was given, half the page, and at least one row so that a page of one row
      // still moves.
      const std::uint64_t rows = state.half_page.value_or(std::max(at->page / 2, 1));
      if (action == Action::HalfPageDown) return move_down(handle, state, rows, *at);
      return move_up(handle, state, rows, *at);
    }
    case Action::Top: {
      if (count) return go_to_line(handle, state, *count, *at);
      const auto first = state.file->lines().first();
      note_file_top(handle, state, first ? FileRow{*first, 0} : FileRow{});
      // Only the plain key goes back to the first column; with a count the column is kept.
      handle.column = 0;
      return {};
    }
    case Action::Bottom:
      if (count) return go_to_line(handle, state, *count, *at);
      return file_to_last_page(handle, state, terminal);
    case Action::ColumnsLeft:
    case Action::ColumnsRight:
      return sideways(handle, state, action, count, *at);
    default:
      return {};
  }
}

Result<bool> file_end_on_page(detail::PagerState& state, std::uint16_t page,
                              std::uint16_t columns) {
  FileView& view = *state.file;
  const auto last = view.last_page(page, file_layout(state, columns));
  if (!last) return fail(last.error());
  // Not an equality, because a search may have put the top below the last page's.
  return !(view.top() < *last);
}

Status file_to_last_page(PagerHandle& handle, detail::PagerState& state, Terminal& terminal) {
  FileView& view = *state.file;
  // The size is asked first, so that the last page is that of the file as it is now.
  const auto change = view.lines().refresh();
  if (!change) return fail(change.error());
  if (*change == FileChange::Truncated) after_truncation(handle, state);
  // Laid out after a truncation was dealt with, since the layout is made from the state that it
  // changes.
  const auto at = geometry(handle, state, terminal);
  if (!at) return fail(at.error());
  const auto last = view.last_page(at->page, at->layout);
  if (!last) return fail(last.error());
  // The last page is never above the top of a file that has not been cut short: G on a top
  // that a search put further down stays.
  if (view.top() < *last || *change == FileChange::Truncated) note_file_top(handle, state, *last);
  return {};
}

void settle_file_top(PagerHandle& handle, detail::PagerState& state, Terminal& terminal) {
  FileView& view = *state.file;
  const auto size = terminal.size();
  FileRow asked = view.top();
  // If the top is still the one shown last time, alignment starts again from the row first asked
  // for. Aligning the aligned row at each new width would let the top drift, and going back to the
  // old width would not bring back the old row.
  if (view.settled && view.settled->shown == asked) asked = view.settled->asked;
  FileRow top = asked;
  if (size) {
    if (const auto aligned = view.aligned(asked, file_layout(state, size->columns))) {
      top = *aligned;
    }
  }
  // Both rows are kept: `shown` tells next time whether something else has moved the top since,
  // and `asked` is what to align if nothing has.
  view.settled = FileView::Settled{asked, top};
  note_file_top(handle, state, top);
}

void search_file(PagerHandle& handle, detail::PagerState& state, const Pattern& pattern,
                 bool backward, SearchStop stop, std::uint64_t times) {
  FileView& view = *state.file;
  if (view.empty()) {
    state.bottom.message = "Pattern not found: " + pattern.text();
    return;
  }
  // The search goes from the top line, not from the last match, so scrolling in between moves
  // where it starts.
  std::uint64_t start = view.top().line.start;
  bool wrapped = false;
  // A count of 0 searches once. Each round starts from the line just found, and the top moves only
  // after the last one: when a round fails or finds nothing, the page stays where it was.
  for (std::uint64_t i = 0; i < std::max<std::uint64_t>(times, 1); ++i) {
    const auto found = next_match(view, pattern, start, backward, stop, wrapped);
    if (!found) {
      state.bottom.message = found.error().kind == ErrorKind::Interrupted
                                 ? "Search interrupted"
                                 : "Reading failed: " + describe(found.error());
      return;
    }
    if (!*found) {
      state.bottom.message = "Pattern not found: " + pattern.text();
      return;
    }
    start = **found;
  }
  state.file->numbering_stopped = false;
  note_file_top(handle, state, match_row(handle, state, pattern, start));
  // Set if any of the rounds wrapped, not just the last.
  if (wrapped) {
    state.bottom.message = backward ? "Search wrapped to the bottom" : "Search wrapped to the top";
  }
}

std::string file_position_message(detail::PagerState& state, std::uint16_t page_height,
                                  std::uint16_t columns) {
  FileView& view = *state.file;
  if (view.empty()) return "nothing to show";
  const FileLayout layout = file_layout(state, columns);
  const FileRow top = view.top();
  FileRow last = top;
  // One less than the page, since the top row is itself the first. A failure is let pass: the
  // message then speaks of the row reached.
  if (page_height > 1) (void)view.down(last, page_height - 1u, layout);
  // The byte where the page ends: past the last row shown.
  const std::uint64_t size = view.lines().size();
  // The end of the file stands if the line cannot be read.
  std::uint64_t end = size;
  if (const auto text = view.read(last.line.start)) {
    const auto starts = view.row_starts(last.line.start, text->text, layout);
    const std::size_t row = row_holding(starts, static_cast<std::size_t>(last.offset));
    // A row inside its line ends at a byte of the file unless the line shows in another form.
    const bool inside = row + 1 < starts.size() && !view.displayed();
    // For a line at byte 1000 with rows starting at 0, 80 and 160, a page ending on the second row
    // ends at byte 1160. On the last row, or when the line shows in another form, it is where the
    // next line starts.
    end = inside ? last.line.start + starts[row + 1] : text->next;
    // With no next start from the read, the line index is asked, and the file's size is used if
    // there is no next line.
    if (end == 0) {
      const auto next = view.lines().next(last.line);
      end = next && *next ? (*next)->start : size;
    }
  }
  // Only numbers already known are used: a status message must not set off a count of the whole
  // file.
  const auto first = view.known_number(top.line);
  const auto bottom = view.known_number(last.line);
  if (const auto count = view.known_count(); count && first && bottom) {
    // "All" needs the first row on top as well as the end on the page, for a wrapped first line
    // may be scrolled part-way.
    if (top.line.start == 0 && top.offset == 0 && end >= size) {
      return fmt::format("lines 1-{} of {} (all)", *count, *count);
    }
    return fmt::format("lines {}-{} of {} ({}%)", *first + 1, *bottom + 1, *count,
                       (*bottom + 1) * 100 / *count);
  }
  // In floating point, as a byte position times 100 could overflow for a huge file.
  const auto percent = static_cast<unsigned>(static_cast<long double>(std::min(end, size)) * 100 /
                                             static_cast<long double>(size));
  if (first && bottom) {
    return fmt::format("lines {}-{}, byte {} of {} ({}%)", *first + 1, *bottom + 1, end, size,
                       percent);
  }
  return fmt::format("byte {} of {} ({}%)", end, size, percent);
}

void number_file_top(detail::PagerState& state, WorkStop stop,
                     std::move_only_function<void(unsigned percent)> progress) {
  FileView& view = *state.file;
  if (!state.options.line_numbers || view.numbering_stopped || view.empty()) return;
  // Already numbered: the count is made once for each top that lacks a number.
  if (view.top().line.number) return;
  WorkProgress told = [&progress](std::uint64_t done, std::uint64_t total) {
    // A total of 0 would divide by zero, so no progress is told for it.
    if (total > 0) progress(static_cast<unsigned>(done * 100 / total));
  };
  const auto numbered = view.lines().numbered(view.top().line, {.stop = &stop, .progress = &told});
  if (!numbered) {
    // Keeps later calls from starting the same long count again; a scroll, a search or a
    // truncation clears it.
    view.numbering_stopped = true;
    state.bottom.message = numbered.error().kind == ErrorKind::Interrupted
                               ? "Counting stopped"
                               : "Reading failed: " + describe(numbered.error());
    return;
  }
  // Only the number is new, the line's start and the offset are the same, so handle.scroll needs
  // no change.
  view.set_top(FileRow{*numbered, view.top().offset});
}

bool take_file_changes(PagerHandle& handle, detail::PagerState& state,
                       std::span<const pollfd> fds) {
  FileView& view = *state.file;
  if (state.follow == Follow::Off) {
    view.watch.reset();
    return false;
  }
  FileChanges changes;
  if (!view.watch) {
    view.watch = std::make_unique<FileWatch>(view.lines().fd());
    // The file may have changed before the watch began, which it cannot tell of, so the first call
    // looks at the size in any case.
    changes.touched = true;
  } else {
    const int entry = view.watch_entry;
    // The entry is an index into the `fds` that were polled, so it is checked against their number
    // before use.
    const bool ready = entry >= 0 && static_cast<std::size_t>(entry) < fds.size() &&
                       fds[static_cast<std::size_t>(entry)].revents != 0;
    // A watch without a descriptor has nothing to poll, so it is asked at every call.
    if (view.watch->descriptor() < 0 || ready) changes = view.watch->look();
  }
  bool redraw = false;
  if (changes.renamed || changes.removed) {
    // Removal goes before renaming when both were told of.
    state.bottom.message = changes.removed ? "File removed" : "File renamed";
    redraw = true;
  }
  if (!changes.touched) return redraw;
  const auto change = view.lines().refresh();
  if (!change) {
    state.bottom.message = "Reading failed: " + describe(change.error());
    return true;
  }
  if (*change == FileChange::Truncated) {
    // Sets the message as well, in place of one about a renaming or removal.
    after_truncation(handle, state);
    return true;
  }
  // Growth asks for a redraw but leaves the top where it is; moving to the new end is left to the
  // caller.
  return redraw || *change == FileChange::Grew;
}

}  // namespace scrivel
