// SPDX-License-Identifier: MIT
// Laying a file out in rows of a given width: header, gutter, wrapping, snip marks, rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "colours.hpp"
#include "options.hpp"
#include "runs.hpp"

namespace tinct {

struct Layout {
  std::uint16_t width = 80;
  bool wrap = true;
  Style style;
  unsigned tab_width = 4;
  unsigned number_field = 0;  // columns of the line-number field; 0 without numbers
  unsigned gutter = 0;        // columns before the text: the number field and its separator
  unsigned text_width = 80;   // columns left for the text in each row
  const Styles* styles = nullptr;
};

// The layout for `width` columns and line numbers up to `last_number`. Numbers are dropped when
// they would leave no column for the text.
Layout make_layout(const Options& options, std::uint16_t width, std::uint64_t last_number,
                   const Styles& styles);

// The rows above the first line: with `header` the "File: NAME" row (NAME in bold, followed by
// `mark` when that is not empty), framed by rules with `grid`. Each of these functions returns
// the rows it wrote.
unsigned write_header(const Layout& layout, std::string_view name, std::string_view mark,
                      std::string& out);

// One line of the file, numbered `number`, in as many rows as wrapping needs. `text` is valid
// UTF-8 without its line end; `runs` are its highlighted runs.
std::size_t write_line(const Layout& layout, std::uint64_t number, std::string_view text,
                       std::span<const Run> runs, std::string& out);

// The row that marks lines left out between two line ranges.
unsigned write_snip(const Layout& layout, std::string& out);

// The closing rule, with `grid`.
unsigned write_footer(const Layout& layout, std::string& out);

}  // namespace tinct
