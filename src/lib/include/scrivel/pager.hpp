// SPDX-License-Identifier: MIT
// The pager: full-screen lines between a fixed header and footer, filled by host callbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/feed.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/options.hpp"
#include "scrivel/place.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

struct PagerHandle;

namespace detail {
// The pager's own state behind a handle, made on first use; for the library's code alone, so
// the shared library does not export it.
struct PagerState;
[[gnu::visibility("hidden")]] PagerState& state_of(const PagerHandle& handle);
}  // namespace detail

// A match of the search pattern: a content line and the bytes of it (escape sequences within
// the match included) that the match covers.
struct SearchMatch {
  std::uint64_t line = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// How a line of a paged file shows: its display form, from the line's bytes (without its line
// feed), built in `scratch` (the caller's, kept from line to line) or a view of the line itself.
// What it returns is read before the next call.
using DisplayLine =
    std::move_only_function<std::string_view(std::string_view line, std::string& scratch)>;
// A display form as DisplayLine gives it, that any thread may make at the same time as others
// (each with a scratch of its own): a function of the line alone.
using SharedDisplayLine =
    std::function<std::string_view(std::string_view line, std::string& scratch)>;

// The state a callback may change: the content lines (all in one block), the scroll position,
// the header and footer, and the request to quit.
struct PagerHandle {
  Lines buffer;
  std::uint64_t scroll = 0;
  std::optional<std::vector<std::string>> header;
  std::optional<std::vector<std::string>> footer;
  bool quit_requested = false;
  // The columns of the content lines scrolled off to the left; 0 unless sideways scrolling is
  // on. A refill keeps it, as it keeps nothing else: `clear_buffer` leaves it alone.
  std::uint64_t column = 0;

  // Empties `buffer` (keeping its storage), forgets how its rows made up lines, and sets
  // `scroll` to 0.
  void clear_buffer();
  // Adds one line, taken whole: a line feed in it stays in the line.
  void append(std::string_view line);

  // The content in lines of the host's: rows added through these two make up lines, one row
  // that begins each and the rows that go on with it, as when the host wraps a long line. The
  // first `prefix` display columns of a row (a gutter of line numbers) are no part of its line's
  // text: the search leaves them out, and sideways scrolling leaves them where they are. Either
  // call puts the content in lines until the next `clear_buffer`; `append` then adds a row that
  // begins a line of its own, without a prefix. A continuation at the top begins a line.
  void append_line(std::string_view row, std::uint16_t prefix = 0);
  void append_continuation(std::string_view row, std::uint16_t prefix = 0);
  // Whether the content is in lines.
  bool in_lines() const;
  // The number of the host's lines; of the rows, for content not in lines.
  std::uint64_t line_count() const;
  // The place the top row shows: its line, and the offset in that line's text where the row's
  // part of it begins (the line after the last when the position is past the end).
  Place top_place() const;
  // Puts the row that shows `place` on top; for a place past the last line, the last page.
  void set_top_place(Place place);
  // Replace the header or footer with the lines of `text`; an empty text leaves an empty one.
  void set_header(std::string_view text);
  void set_footer(std::string_view text);
  std::uint64_t scroll_position() const { return scroll; }
  // Stored unchanged, even past the end of `buffer`.
  void set_scroll_position(std::uint64_t index) { scroll = index; }
  // The terminal's width now; a failed size query is a fatal stop.
  std::uint16_t terminal_width() const;
  // The terminal's size now, or the size query's error.
  Result<TerminalSize> terminal_size() const;
  void quit() { quit_requested = true; }

  // The search pattern in force (it outlives refills), empty when there is none.
  std::string_view search_pattern() const;
  // The matches of that pattern in content lines [first, first + count), in order; none when
  // no pattern is in force.
  std::vector<SearchMatch> search_matches(std::uint64_t first, std::uint64_t count) const;
  // Forgets the search pattern, its marks and the count of its matches: for a host that shows
  // something else now, where the last pattern would not belong.
  void clear_search();

  // The content rows between header and footer now, or the size query's error.
  Result<std::uint16_t> page_height() const;
  // Whether the screen at the terminal's size now shows the content's last row: the page at the
  // scroll position reaches the last content line, or the paged file's top is on its last page.
  // A failed size query or read says false.
  bool end_on_screen() const;
  // Shows `text` in the bottom row until the next key, cut at the width, its control characters
  // in caret notation (^X).
  void show_message(std::string_view text);
  // Said in a callback: it changed nothing that is drawn. After `on_keypress` no refresh and no
  // redraw follow then (the bottom row aside, if a message went or came), after a task no redraw.
  void nothing_changed();
  // Whether lines may still come from the feed or the descriptor: the input has neither ended
  // nor been stopped.
  bool input_coming() const;
  // A fresh feed in place of the pager's (of `Pager::feed`), for input that begins now: the next
  // of several inputs a host shows one after another. Its lines, its progress row and the stop
  // of Control+C are the new input's. The feed it replaces is closed, as at the end of a run:
  // what it had queued is dropped, and its appends return false from now on.
  Feed new_feed();
  // Follows the end as F does (with or without the `follow` option), and whether the view
  // follows it now.
  void follow();
  bool following() const;

  // A regular file as the content in place of `buffer`, from the next screen on: its lines are
  // read from the file as they are drawn, searched or counted, never copied in, so that a file
  // of any size shows at once. The top goes to its first line. On success the pager owns `fd`
  // and closes it when another file takes its place, `close_file` is called, or the handle goes;
  // the file is followed as it grows (with the `follow` option) and read again from its start
  // when it is cut short. When `fd` is no regular file (InvalidInput) or cannot be looked at,
  // nothing changes and `fd` stays the caller's. While a file is paged `buffer` is not shown,
  // and `scroll` is the byte of the file where the top row begins: read it, do not set it.
  // With `display`, each line is drawn, wrapped and marked as `display` shows it, called on the
  // loop's thread alone; the search matches the line's own bytes.
  Status page_file(int fd, DisplayLine display = nullptr);
  // `page_file` with `display` as the form each line is drawn in and also searched in: the
  // search, on several threads, matches what the reader sees (the text of an overstrike, a
  // caret) rather than the line's own bytes, at the cost of making the form of every line it
  // passes.
  Status page_file_searched_as_shown(int fd, SharedDisplayLine display);
  // Goes back to `buffer` as the content, closing the file.
  void close_file();
  bool paging_file() const;
  // The place of the paged file's top row (line_start 0 when no file is paged), and a place put
  // on top: `line_start` may be any byte of a line, the line that holds it is meant; a place
  // past the end of the file is its last page.
  FilePlace file_place() const;
  void set_file_place(FilePlace place);
  // Line `line` (counted from 0) of the paged file on top, the index of line starts built as far
  // as it (on several threads); past the last line, the last page. A failed read leaves the top
  // where it was and says why in the bottom row.
  void set_file_line(std::uint64_t line);
  // The `wrap` and `line_numbers` options changed while the pager runs, for a host's keys that
  // toggle them: a paged file is laid out anew from the next screen on, its top on the row that
  // holds the same byte of the same line. The content lines are the host's to lay out again.
  void set_wrap(bool wrap);
  void set_line_numbers(bool line_numbers);

  // Runs `task` on the loop after `delay`, once, or every `interval`, from now; until cancelled.
  // The screen is drawn again after each run unless the task says nothing changed.
  TimerId run_after(std::chrono::milliseconds delay, LoopTask task);
  TimerId run_every(std::chrono::milliseconds interval, LoopTask task);
  void cancel(TimerId timer);
  // Runs `task` on the loop whenever `fd` (the host's, not taken over) is readable or has hung
  // up: the task reads it, or unwatches it, or it runs again at once.
  WatchId watch(int fd, LoopTask task);
  void unwatch(WatchId watch);

  PagerHandle() noexcept;
  PagerHandle(PagerHandle&&) noexcept;
  PagerHandle& operator=(PagerHandle&&) noexcept;
  ~PagerHandle();

 private:
  friend detail::PagerState& detail::state_of(const PagerHandle& handle);
  // The terminal the pager runs on, its options and the state of its prompt, search and key
  // list; none until first used, so that a new handle allocates nothing. Asking the terminal its
  // size changes no state of the view, so the size queries stay const.
  mutable std::unique_ptr<detail::PagerState> state_;
};

class Pager {
 public:
  using InitCallback = std::move_only_function<void(PagerHandle&)>;
  using RefreshCallback = std::move_only_function<void(PagerHandle&)>;
  using KeypressCallback = std::move_only_function<void(PagerHandle&, KeyPress)>;
  using ViewChangeCallback = std::move_only_function<void(PagerHandle&)>;
  using ProgressCallback = std::move_only_function<std::string(const Progress&)>;

  // Allocates nothing: every slot starts empty, which the pager treats as "do nothing". The
  // pager runs on the process's own terminal unless it is given another.
  Pager() noexcept = default;
  explicit Pager(Terminal terminal);
  Pager(Pager&&) noexcept = default;
  Pager& operator=(Pager&&) noexcept = default;
  ~Pager() = default;

  // Each registration replaces (and destroys) the callable that was there.
  Pager& on_init(InitCallback callback);
  Pager& on_refresh(RefreshCallback callback);
  Pager& on_keypress(KeypressCallback callback);
  // Turns on what `options` names (and off what it does not); set it outside `run`.
  Pager& set_options(PagerOptions options);
  // Called before the screen is drawn whenever the view has moved since the last screen: the
  // scroll position, the column or the terminal's size.
  Pager& on_view_change(ViewChangeCallback callback);
  // The words of the progress row while input is coming; an empty text shows none. Without it
  // the row reads "Reading: 1234 lines" (with the percent when the size is known).
  Pager& on_progress(ProgressCallback callback);

  // Content that arrives while the pager runs, opt-in. The feed: lines from any thread (see
  // scrivel/feed.hpp), the same feed until a run is over. A descriptor (a pipe, a socket, a
  // file) that the pager owns from now on, reads in slices between events and closes at the
  // end of the run or when the reader stops it. Their lines are appended to the handle's
  // buffer as they come.
  Feed feed();
  Pager& read_from(int fd);
  // A regular file as the content, as `PagerHandle::page_file` says.
  Status page_file(int fd, DisplayLine display = nullptr) {
    return handle.page_file(fd, std::move(display));
  }

  // Takes over the terminal until a quit key, a callback's quit or an I/O error; gives the
  // terminal back before it returns and reports an error on standard error. Returns true when
  // it ended by such an error, so a host can set its exit status. An exception from a callback
  // leaves run too, once the terminal is given back.
  bool run();

 private:
  // Declared in reverse, so that destruction takes the lines first and then the callables in
  // slot order: init, refresh, keypress, then the others.
  ProgressCallback on_progress_;
  ViewChangeCallback on_view_change_;
  KeypressCallback on_keypress_;
  RefreshCallback on_refresh_;
  InitCallback on_init_;

 public:
  PagerHandle handle;
};

}  // namespace scrivel
