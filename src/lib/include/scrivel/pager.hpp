// SPDX-License-Identifier: MIT
// The pager: full-screen lines between a fixed header and footer, filled by host callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/error.hpp"
#include "scrivel/events.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel {

// The state a callback may change: the content lines (all in one block), the scroll position,
// the header and footer, and the request to quit.
struct PagerHandle {
  Lines buffer;
  std::uint64_t scroll = 0;
  std::optional<std::vector<std::string>> header;
  std::optional<std::vector<std::string>> footer;
  bool quit_requested = false;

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

  PagerHandle() noexcept;
  PagerHandle(PagerHandle&&) noexcept = default;
  PagerHandle& operator=(PagerHandle&&) noexcept = default;
  ~PagerHandle();

 private:
  friend class Pager;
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
