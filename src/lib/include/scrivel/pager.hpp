// SPDX-License-Identifier: MIT
// The pager: full-screen lines between a fixed header and footer, filled by host callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

struct Reading;

// A key the host binds, as the pager's help page lists it: "e", "Ctrl-S", and what it does.
struct KeyHelp {
  std::string keys;
  std::string action;
};

// What a host turns on beyond the line, page, Home/End and quit keys. Nothing is on by default,
// so a host that sets no options gets the pager it always had; keys that are not turned on go to
// `on_keypress` as before.
struct PagerOptions {
  // Left and Right move the content lines sideways by half the width, Home back to column 0.
  bool sideways_scrolling = false;
  // less's paging keys: Space, f, b, d, u, g, G, <, >, Ctrl-F, -B, -V, -D, -U, Alt-V; Ctrl-L
  // redraws and Ctrl-Z suspends the process.
  bool page_keys = false;
  // / and ? open a search prompt in the bottom row; the matches on screen show in reverse video.
  bool search = false;
  // Keys of the host's choosing (a generic host would take n and N) that repeat the last search
  // in its direction or against it; they count only with neither Control nor Alt held.
  std::optional<Key> next_match_key = std::nullopt;
  std::optional<Key> previous_match_key = std::nullopt;
  // = and Ctrl-G: the bottom row says which content rows are on screen, of how many, how far
  // down, and with a search pattern in force which match is on top.
  bool position = false;
  // h and F1: a page that lists every key the pager binds, and `host_keys`, in place of the
  // content; any key goes back.
  bool help = false;
  std::vector<KeyHelp> host_keys = {};
};

// A match of the search pattern: a content line and the bytes of it (escape sequences within
// the match included) that the match covers.
struct SearchMatch {
  std::uint64_t line = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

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

  // Empties `buffer` (keeping its storage) and sets `scroll` to 0.
  void clear_buffer();
  // Adds one line, taken whole: a line feed in it stays in the line.
  void append(std::string_view line);
  // Replace the header or footer with the lines of `text`; an empty text leaves an empty one.
  void set_header(std::string_view text);
  void set_footer(std::string_view text);
  std::uint64_t scroll_position() const { return scroll; }
  // Stored unchanged, even past the end of `buffer`.
  void set_scroll_position(std::uint64_t index) { scroll = index; }
  // The terminal's width now; a failed size query is a fatal stop.
  std::uint16_t terminal_width() const;
  void quit() { quit_requested = true; }

  // The search pattern in force (it outlives refills), empty when there is none.
  std::string_view search_pattern() const;
  // The matches of that pattern in content lines [first, first + count), in order; none when
  // no pattern is in force.
  std::vector<SearchMatch> search_matches(std::uint64_t first, std::uint64_t count) const;

  PagerHandle() noexcept;
  PagerHandle(PagerHandle&&) noexcept;
  PagerHandle& operator=(PagerHandle&&) noexcept;
  ~PagerHandle();

 private:
  friend class Pager;
  friend Reading* reading_of(const PagerHandle& handle) noexcept;
  // What the options turn on, and its state (the prompt, the pattern, the bottom row's
  // message); none until a host sets options.
  std::unique_ptr<Reading> reading_;
  // The terminal the pager runs on; a record with no operations yet is made the process's own
  // on first use, so that making a pager allocates nothing. Asking it the width changes no state
  // of the view, so `terminal_width` stays const.
  Terminal& terminal() const;
  mutable Terminal terminal_;
};

class Pager {
 public:
  using InitCallback = std::move_only_function<void(PagerHandle&)>;
  using RefreshCallback = std::move_only_function<void(PagerHandle&)>;
  using KeypressCallback = std::move_only_function<void(PagerHandle&, KeyPress)>;

  // Allocates nothing: every slot starts empty, which the pager treats as "do nothing". The
  // pager runs on the process's own terminal unless it is given another.
  Pager() noexcept = default;
  explicit Pager(Terminal terminal) noexcept;
  Pager(Pager&&) noexcept = default;
  Pager& operator=(Pager&&) noexcept = default;
  ~Pager() = default;

  // Each registration replaces (and destroys) the callable that was there.
  Pager& on_init(InitCallback callback);
  Pager& on_refresh(RefreshCallback callback);
  Pager& on_keypress(KeypressCallback callback);
  // Turns on what `options` names (and off what it does not); set it outside `run`.
  Pager& set_options(PagerOptions options);

  // Takes over the terminal until a quit key, a callback's quit or an I/O error; gives the
  // terminal back before it returns and reports an error on standard error. Returns true when
  // it ended by such an error, so a host can set its exit status. An exception from a callback
  // leaves run too, once the terminal is given back.
  bool run();

 private:
  // Declared in reverse, so that destruction takes the lines first and then the callables in
  // slot order: init, refresh, keypress.
  KeypressCallback on_keypress_;
  RefreshCallback on_refresh_;
  InitCallback on_init_;
  // The bytes of the screen being drawn, made whole before any is written; its room is kept for
  // the next screen.
  std::string screen_;

 public:
  PagerHandle handle;

 private:
  bool serve();
  Status redraw();
  Status cleanup();
  Terminal& terminal() { return handle.terminal(); }
  void call_init();
  void call_refresh();
  void call_keypress(KeyPress key);
};

}  // namespace scrivel
