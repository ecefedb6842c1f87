// SPDX-License-Identifier: MIT
// A display line laid out as the pager's rows: wrapped at the width or kept whole, after its
// line number when lines are numbered; and the lines taken back from such rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scrivel/line_store.hpp"
#include "scrivel/mapped_array.hpp"
#include "scrivel/pager.hpp"

namespace scrivel_program {

// The columns of the line numbers: seven digits and a blank, as less -N shows them.
inline constexpr std::uint16_t kGutterColumns = 8;

struct Layout {
  std::uint16_t width = 80;
  bool wrap = true;      // else a line is one row, and the pager cuts it
  bool numbers = false;  // each line's first row opens with its number, the others with blanks
  std::uint16_t gutter() const { return numbers ? kGutterColumns : 0; }
};

// A row that goes on with the line before: its index among the rows and the bytes before the
// line's text on it (the gutter's blanks and the colour of the line so far), in one word, since
// a long wrapped input holds one for each of its continuation rows.
class Join {
 public:
  // The most bytes a prefix may have; a longer one (a hyperlink of megabytes open over the row)
  // is not written, and the row opens with the gutter alone.
  static constexpr std::uint32_t kLongestPrefix = (1u << 24) - 1;

  constexpr Join(std::uint64_t row, std::uint32_t prefix) noexcept
      : word_(row << 24 | (prefix & kLongestPrefix)) {}
  constexpr std::uint64_t row() const noexcept { return word_ >> 24; }
  constexpr std::uint32_t prefix() const noexcept {
    return static_cast<std::uint32_t>(word_ & kLongestPrefix);
  }

 private:
  std::uint64_t word_;
};

// The joins of a shown input's rows: they grow in place, so that a row added while input pours
// never waits for the ones before it to be copied.
using Joins = scrivel::MappedArray<Join>;

// Lays lines out into a pager's rows, through a scratch of its own. The colour a continuation
// row opens with is what the escape sequences before it leave, taken in once each as the rows go
// along the line, so that a line of megabytes costs what its length does.
class RowMaker {
 public:
  // Appends the rows of `line` (number `number`, counted from 1) to `handle`, each continuation
  // row noted in `joins`.
  void append(scrivel::PagerHandle& handle, Joins& joins, std::string_view line,
              std::uint64_t number, const Layout& layout);

 private:
  std::string row_;
  std::string prefix_;
};

// What a row that a line goes on from ends with when the next row opens with `carried` (its
// prefix after the gutter): SGR 0 when the line's colour is in force there, and the link's end
// when one is open, so that nothing of the line shows below the page's last row or in the bottom
// row, as a line's colours end with the line.
std::string_view row_close(std::string_view carried);

// Every line that the pager's rows hold, laid out by `layout` with `joins`, rebuilt from its rows
// into `lines`; the pager's content is emptied.
void take_lines_back(scrivel::PagerHandle& handle, const Joins& joins, const Layout& layout,
                     scrivel::Lines& lines);

// The text of a display line without its escape sequences: what a pattern is matched against.
std::string_view visible_text(std::string_view line, std::string& scratch);

// Where the escape sequence at `at` (ESC) ends: a CSI at its final byte, an OSC at BEL or ST,
// any other after the byte that follows ESC. The content rules leave only SGR (CSI ... m) and
// OSC 8 in a display line.
std::size_t escape_end(std::string_view line, std::size_t at);

}  // namespace scrivel_program
