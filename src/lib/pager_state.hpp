// SPDX-License-Identifier: MIT
// What a pager keeps behind its handle's public fields: the terminal it runs on, its options,
// the state of its modes (the search prompt, the key list page, the search, the bottom row), and
// what arrives while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "event_sources.hpp"
#include "file_view.hpp"
#include "follow.hpp"
#include "logical_lines.hpp"
#include "mark_cache.hpp"
#include "pattern.hpp"
#include "prompt.hpp"
#include "screen_scroll.hpp"
#include "scrivel/options.hpp"
#include "scrivel/pager.hpp"
#include "scrivel/place.hpp"
#include "scrivel/terminal.hpp"
#include "streams.hpp"

namespace scrivel {

// The count of the matching lines behind the position message, made in slices so that a key
// never waits for a long buffer: `next` is the first line not yet looked at. Lines are the
// host's when the content is in lines, else rows.
struct MatchCount {
  std::uint64_t next = 0;
  std::uint64_t total = 0;
  std::uint64_t before_top = 0;  // of the lines counted, those above the top line
  std::uint64_t top = 0;
  bool done(std::uint64_t lines) const { return next >= lines; }
};

struct SearchState {
  // The last pattern searched for; its matches are marked while `marking` holds.
  std::optional<Pattern> pattern;
  bool marking = false;
  // The way the next-match key goes: the last prompt's.
  bool last_backward = false;
  MarkCache marks;
};

// What the bottom row shows over the footer until the next key, when the prompt is not open.
struct BottomRow {
  std::string message;
  // The position message is up, and with a pattern in force its count of matches.
  bool position_shown = false;
  std::optional<MatchCount> count;
  // How far the input has come, while it comes: under all of the above, and kept over keys.
  std::string progress;
};

namespace detail {

struct PagerState {
  // Empty until first used: then the process's own, unless the pager was given another.
  Terminal terminal;
  PagerOptions options;
  // How the content's rows make up the host's lines, when the host put it in lines.
  LogicalLines lines;
  // With keep_place: the place the top showed before a refresh that left no content, to be put
  // back once a later refresh brings lines again.
  std::optional<Place> kept_place;
  // With keep_place: the place the last refresh put on top, and the row it put there. While the
  // top stays on that row, that place is the one kept, not where the row begins: toggling a
  // layout and back brings back the same row.
  struct PlacedTop {
    Place place;
    std::uint64_t row = 0;
  };
  std::optional<PlacedTop> placed;
  // With counts: the number typed so far for the next key.
  std::optional<std::uint64_t> count;
  // The rows d and u move once a count has set them; half a page until then.
  std::optional<std::uint64_t> half_page;
  SearchState search;
  std::optional<Prompt> prompt;
  // The key list page is up, from this row of it on.
  std::optional<std::uint64_t> key_list_top;
  BottomRow bottom;
  // The bytes of the screen being drawn, made whole before any is written; its room is kept for
  // the next screen.
  std::string screen;
  // With scroll_in_place: the last screen written, which the terminal shows.
  DrawnScreen drawn;
  // The file paged in place of the content lines, read as it is shown.
  std::optional<FileView> file;
  // What arrives while the pager runs: lines from the feed and the descriptor, and the host's
  // timers and watches.
  Streams streams;
  EventSources sources;
  Follow follow = Follow::Off;
  // The callback running now said it changed nothing.
  bool nothing_changed = false;
};

}  // namespace detail

// The terminal of the pager behind `handle`.
Terminal& terminal_of(const PagerHandle& handle);

// The mode the pager is in: the prompt while it is open, else the key list page while it is up,
// else the page.
Mode mode_of(const detail::PagerState& state);

}  // namespace scrivel
