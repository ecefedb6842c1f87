// SPDX-License-Identifier: MIT
// What a host turns on beyond the pager's always-on keys, and the key list those options make.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scrivel/events.hpp"

namespace scrivel {

// One entry of the key list: its keys as the user types them ("e", "Ctrl-S", "], :n") and what
// they do.
struct KeyHelp {
  std::string keys;
  std::string action;
};

// When case counts in a search pattern.
enum class SearchCase : std::uint8_t { Smart, Sensitive, Caseless };

// Nothing is on by default: a host that sets no options has the line, page, Home/End and quit
// keys, and every other key goes to `on_keypress`. A key an option leaves off goes there too.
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
  // h and F1: the key list (`key_list` below) in place of the content; any key goes back.
  bool help = false;
  // The host's own entries of the key list, after the pager's.
  std::vector<KeyHelp> host_keys = {};
  // Keys of the page that the host takes: a press of one goes to `on_keypress` whatever the
  // pager binds to it, and the pager's entry for it leaves the key list (the host lists its own
  // in `host_keys`). Keys unbound go nowhere: neither the pager nor the host sees a press of one.
  // Each names a key with exactly the modifiers held with it, Shift not counted for a character,
  // since it is part of one (`{Key::character('G')}` is G). Ctrl-C is neither taken nor unbound
  // by them: it always quits, so that the user keeps a way out. The search prompt and the key
  // list page keep their keys.
  std::vector<KeyPress> taken_keys = {};
  std::vector<KeyPress> unbound_keys = {};
  // less's other keys of one line: Ctrl-E and Ctrl-N down, y, Ctrl-Y and Ctrl-P up.
  bool line_keys = false;
  // A number typed before a key of the page says how far it goes, as in less: 10j ten lines
  // down, 3 Space three lines, 50g line 50, 2n the second match. The digits reach neither the
  // screen nor the host; Esc drops the number, and any other key drops it and does what it does.
  bool counts = false;
  // Across every refresh (a resize, a handed key), the top row is put back on the place it
  // showed: the same character of the same line of the host's, however the refill lays the
  // lines out; a place past the end comes back to the last page. It needs content in lines
  // (`PagerHandle::append_line`) before and after the refresh; without, the refresh leaves the
  // scroll position to the host.
  bool keep_place = false;
  // F follows the end as lines arrive (from a feed or a descriptor), as less's F: the view stays
  // on the last page, and a regular file read from a descriptor is watched for more once its end
  // is reached. A key that scrolls up leaves it for the time being, G or End takes it up again,
  // and Control+C ends it.
  bool follow = false;
  // The mouse wheel scrolls three lines; every other mouse event does nothing. Mouse reporting
  // is on while the pager has the terminal.
  bool mouse_wheel = false;
  // less's -F: content that fits on one screen is printed to the terminal, on the main screen as
  // the rows would be drawn, and the pager ends at once.
  bool quit_if_one_screen = false;
  // less's -X: the pager draws on the main screen, not the alternate one, and leaves its last
  // page there when it ends.
  bool main_screen = false;
  // When case counts in a search: with Smart only when the pattern holds a capital letter
  // (less's -i), with Sensitive always, with Caseless never (less's -I).
  SearchCase search_case = SearchCase::Smart;
  // For a file paged with `page_file`: lines longer than the width go on over further rows, each
  // row made at display time, so that a resize wraps them again without reading the file; the top
  // stays on the row that holds the same character of the same line. Sideways scrolling then
  // does nothing. Without it a line is one row, cut at the width.
  bool wrap = false;
  // For a file paged with `page_file`: a gutter of line numbers before the lines (less's -N),
  // held in place under sideways scrolling and no part of what the search matches. A number not
  // yet known (far into a large file) is counted first, on several threads, with its progress in
  // the bottom row; Control+C or Esc stops the count, and the gutter stays blank until the view
  // moves.
  bool line_numbers = false;
  // For a file paged with `page_file`, with `position`: the position message counts the matching
  // lines of the search pattern in force as for content lines, the file read a stretch at a time
  // between keys on several threads. Without it a file's matches are not counted.
  bool file_match_count = false;
  // While input is coming, the progress row shows only once the pager has run this long: an
  // input read whole soon after its first screen (a man page) is then drawn once, with no row
  // that comes and goes. Zero shows the row with the first screen.
  std::chrono::milliseconds progress_after{0};
  // A screen that differs from the one the terminal shows only in that its content rows moved
  // by one (a line key, a line that came while following) and in the bottom row is drawn by
  // scrolling the terminal's rows between header and footer (a scroll region, one index) and
  // writing the row that came in and the bottom row, as less does, instead of erasing and
  // writing every row. It needs a footer (the bottom row is never scrolled) and rows whose SGR
  // leaves no attribute on; else, and after a resize, Ctrl-L, a suspend or a key the host
  // served, the whole screen is written.
  bool scroll_in_place = false;
};

// The key list of a pager with `options`, as the page that `h` shows lists it: the pager's
// entries (each its keys, joined with ", ", and what they do), then `host_keys`. For a host's
// --help, so that it shows what the pager binds.
std::vector<KeyHelp> key_list(const PagerOptions& options);

// The entries as text for `columns` columns, each line opening with `indent` spaces within
// them: each entry's keys, then what they do, starting in the same column on every line; keys
// too wide for their column go on over further lines, and a line feed ends every line.
std::string format_key_list(std::span<const KeyHelp> entries, std::uint16_t columns,
                            std::uint16_t indent = 0);

}  // namespace scrivel
