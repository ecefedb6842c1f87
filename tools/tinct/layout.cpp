// SPDX-License-Identifier: MIT
// Rows of exactly the layout's width: the gutter, wrapping at display columns, caret notation
// for control characters, and the frame's rules.
#include "layout.hpp"

#include <fmt/format.h>
#include <utf8cpp/utf8.h>
#include <utf8proc.h>
#include <algorithm>
#include <vector>

#include "visible.hpp"

namespace tinct {
namespace {

constexpr unsigned kMinNumberField = 4;
constexpr std::string_view kHorizontal = "─";
constexpr std::string_view kVertical = "│";
constexpr std::string_view kEllipsis = "…";
// Stands for a character wider than the whole text area, which no row could hold.
constexpr std::string_view kTooWide = "\xEF\xBF\xBD";

bool framed_numbers(const Layout& layout) {
  return layout.style.numbers && layout.style.grid;
}

// The number field and its separator: " │ " with the grid, " " without.
unsigned separator_width(const Style& style) {
  return style.grid ? 3 : 1;
}

void append_repeated(std::string& out, std::string_view piece, unsigned count) {
  for (unsigned i = 0; i < count; ++i) out += piece;
}

// A rule across the whole width, with `junction` at the gutter's bar when there is one.
void write_rule(const Layout& layout, std::string_view junction, std::string& out) {
  out += layout.styles->gutter;
  if (framed_numbers(layout)) {
    append_repeated(out, kHorizontal, layout.number_field + 1);
    out += junction;
    append_repeated(out, kHorizontal, layout.width - layout.number_field - 2);
  } else {
    append_repeated(out, kHorizontal, layout.width);
  }
  out += layout.styles->reset;
  out += '\n';
}

// The gutter of a row: the line number (or blanks) and the separator.
void write_gutter(const Layout& layout, std::optional<std::uint64_t> number, std::string& out) {
  if (!layout.style.numbers) return;
  out += layout.styles->gutter;
  std::string_view digits;
  fmt::format_int formatted(number.value_or(0));
  if (number) digits = std::string_view(formatted.data(), formatted.size());
  out.append(layout.number_field - digits.size(), ' ');
  out += digits;
  if (layout.style.grid) {
    out += ' ';
    out += kVertical;
  }
  out += ' ';
}

// Writes the characters of one line, breaking rows at the text width when wrapping.
class RowWriter {
 public:
  RowWriter(const Layout& layout, std::string& out) : layout_(layout), out_(out) {}

  void start_row(std::optional<std::uint64_t> number) {
    write_gutter(layout_, number, out_);
    column_ = 0;
    format_pending_ = true;
  }

  void end_row() {
    out_ += layout_.styles->reset;
    out_ += '\n';
    ++rows_;
  }

  std::size_t rows() const { return rows_; }

  void set_format(const std::string& sgr) {
    // Formats that look the same (plain text under several names, say) need no new sequence.
    if (format_ != nullptr && *format_ == sgr) return;
    format_ = &sgr;
    format_pending_ = true;
  }

  void put(std::string_view bytes, unsigned width) {
    if (layout_.wrap && width > layout_.text_width) {
      bytes = kTooWide;
      width = 1;
    }
    make_room(width);
    if (format_pending_) write_format();
    out_ += bytes;
    column_ += width;
  }

  // Printable ASCII, one column a byte.
  void put_ascii(std::string_view chunk) {
    while (!chunk.empty()) {
      if (layout_.wrap && column_ == layout_.text_width) break_row();
      if (format_pending_) write_format();
      const std::size_t room = layout_.wrap ? layout_.text_width - column_ : chunk.size();
      const std::size_t take = std::min(room, chunk.size());
      out_ += chunk.substr(0, take);
      column_ += static_cast<unsigned>(take);
      chunk.remove_prefix(take);
    }
  }

  void put_control(std::string_view notation) {
    if (layout_.wrap && notation.size() > layout_.text_width) {
      for (std::size_t i = 0; i < notation.size(); ++i) put_dim(notation.substr(i, 1));
    } else {
      put_dim(notation);
    }
  }

  // Spaces to the next tab stop, counted from the start of the row's text.
  void put_tab() {
    if (layout_.wrap && column_ >= layout_.text_width) break_row();
    unsigned spaces = layout_.tab_width - column_ % layout_.tab_width;
    if (layout_.wrap) spaces = std::min(spaces, layout_.text_width - column_);
    if (format_pending_) write_format();
    out_.append(spaces, ' ');
    column_ += spaces;
  }

 private:
  void make_room(unsigned width) {
    if (layout_.wrap && column_ + width > layout_.text_width && column_ > 0) break_row();
  }

  void break_row() {
    end_row();
    start_row(std::nullopt);
  }

  void write_format() {
    if (format_ != nullptr) out_ += *format_;
    format_pending_ = false;
  }

  void put_dim(std::string_view notation) {
    make_room(static_cast<unsigned>(notation.size()));
    if (format_pending_) write_format();
    out_ += layout_.styles->control;
    out_ += notation;
    column_ += static_cast<unsigned>(notation.size());
    // The dim style ends only with the next format's reset.
    format_pending_ = true;
  }

  const Layout& layout_;
  std::string& out_;
  unsigned column_ = 0;
  std::size_t rows_ = 0;
  const std::string* format_ = nullptr;
  bool format_pending_ = true;
};

// A piece of the header row with its display width.
struct Cell {
  std::string text;
  unsigned width;
};

// The cells of `name`: its characters, with control characters in dim caret notation and the
// rest bold.
std::vector<Cell> name_cells(std::string_view name, const Styles& styles) {
  std::string valid;
  utf8::replace_invalid(name.begin(), name.end(), std::back_inserter(valid));
  std::vector<Cell> cells;
  for (auto it = valid.begin(); it != valid.end();) {
    const auto start = it;
    const char32_t c = utf8::unchecked::next(it);
    if (is_control(c)) {
      const auto notation = caret_notation(c);
      cells.push_back(
          {fmt::format("{}{}{}{}", styles.control, notation, styles.end_bold, styles.bold),
           static_cast<unsigned>(notation.size())});
    } else {
      cells.push_back(
          {std::string(start, it), static_cast<unsigned>(std::max(0, utf8proc_charwidth(c)))});
    }
  }
  return cells;
}

unsigned total_width(std::span<const Cell> cells) {
  unsigned width = 0;
  for (const auto& cell : cells) width += cell.width;
  return width;
}

// The leading cells of `cells` that fit in `columns`.
std::span<const Cell> fitting(std::span<const Cell> cells, unsigned columns) {
  std::size_t count = 0;
  for (unsigned used = 0; count < cells.size() && used + cells[count].width <= columns; ++count) {
    used += cells[count].width;
  }
  return cells.first(count);
}

void append_cells(std::string& out, std::span<const Cell> cells) {
  for (const auto& cell : cells) out += cell.text;
}

// "File: NAME MARK" within `columns`; when wrapping, a name too long is cut with an ellipsis,
// keeping the mark.
void write_label(const Layout& layout, std::string_view name, std::string_view mark,
                 unsigned columns, std::string& out) {
  const Styles& styles = *layout.styles;
  constexpr std::string_view kPrefix = "File: ";
  const std::string suffix = mark.empty() ? std::string() : fmt::format(" {}", mark);
  const auto cells = name_cells(name, styles);
  const unsigned fixed = static_cast<unsigned>(kPrefix.size() + suffix.size());
  const unsigned name_width = total_width(cells);

  std::string label;
  if (!layout.wrap || fixed + name_width <= columns) {
    label = fmt::format("{}{}", kPrefix, styles.bold);
    append_cells(label, cells);
    label += styles.end_bold + suffix;
  } else if (fixed + 1 < columns) {
    label = fmt::format("{}{}", kPrefix, styles.bold);
    append_cells(label, fitting(cells, columns - fixed - 1));
    label += fmt::format("{}{}{}", kEllipsis, styles.end_bold, suffix);
  } else {
    // Too narrow even for the prefix and the mark: the plain label, cut.
    std::vector<Cell> plain;
    for (char c : fmt::format("{}{}", kPrefix, suffix)) plain.push_back({std::string(1, c), 1});
    label = std::string(kEllipsis);
    if (columns > 1) {
      label.clear();
      append_cells(label, fitting(plain, columns - 1));
      label += kEllipsis;
    }
  }
  out += label;
}

}  // namespace

Layout make_layout(const Options& options, std::uint16_t width, std::uint64_t last_number,
                   const Styles& styles) {
  Layout layout;
  layout.width = width;
  layout.wrap = options.wrap;
  layout.style = options.style;
  layout.tab_width = options.tab_width;
  layout.styles = &styles;
  if (layout.style.numbers) {
    const unsigned digits = static_cast<unsigned>(fmt::formatted_size("{}", last_number));
    layout.number_field = std::max(kMinNumberField, digits);
    layout.gutter = layout.number_field + separator_width(layout.style);
    if (layout.gutter >= width) {
      layout.style.numbers = false;
      layout.number_field = layout.gutter = 0;
    }
  }
  layout.text_width = width - layout.gutter;
  return layout;
}

unsigned write_header(const Layout& layout, std::string_view name, std::string_view mark,
                      std::string& out) {
  if (layout.style.grid) write_rule(layout, "┬", out);
  if (!layout.style.header) return layout.style.grid ? 1 : 0;
  unsigned columns = layout.width;
  if (framed_numbers(layout)) {
    out += layout.styles->gutter;
    out.append(layout.number_field + 1, ' ');
    out += kVertical;
    out += ' ';
    out += layout.styles->reset;
    columns = layout.text_width;
  }
  write_label(layout, name, mark, columns, out);
  out += layout.styles->reset;
  out += '\n';
  if (layout.style.grid) write_rule(layout, "┼", out);
  return layout.style.grid ? 3 : 1;
}

std::size_t write_line(const Layout& layout, std::uint64_t number, std::string_view text,
                       std::span<const Run> runs, std::string& out) {
  const auto& formats = layout.styles->formats;
  RowWriter row(layout, out);
  row.start_row(number);
  std::size_t byte = 0;
  std::uint32_t utf16_index = 0;
  int current_format = -1;

  // Writes the characters from here up to UTF-16 index `end` in format `id`.
  const auto write_until = [&](std::uint32_t end, std::uint16_t id) {
    if (utf16_index >= end || byte == text.size()) return;
    if (id != current_format) {
      current_format = id;
      row.set_format(id < formats.size() ? formats[id] : formats[0]);
    }
    while (byte < text.size() && utf16_index < end) {
      // Printable ASCII, the bulk of most files, goes in stretches: one UTF-16 unit per byte.
      const std::size_t limit = std::min<std::size_t>(text.size(), byte + (end - utf16_index));
      std::size_t stop = byte;
      while (stop < limit && text[stop] >= 0x20 && text[stop] < 0x7F) ++stop;
      if (stop > byte) {
        row.put_ascii(text.substr(byte, stop - byte));
        utf16_index += static_cast<std::uint32_t>(stop - byte);
        byte = stop;
        continue;
      }
      auto it = text.begin() + static_cast<std::ptrdiff_t>(byte);
      const auto start = it;
      const char32_t c = utf8::unchecked::next(it);
      byte = static_cast<std::size_t>(it - text.begin());
      utf16_index += c >= 0x10000 ? 2 : 1;
      if (c == '\t') {
        row.put_tab();
      } else if (is_control(c)) {
        row.put_control(caret_notation(c));
      } else {
        const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
        row.put(std::string_view(start, it), static_cast<unsigned>(std::max(0, width)));
      }
    }
  };
  for (const Run& run : runs) {
    write_until(run.offset, 0);
    write_until(run.offset + run.length, run.format);
  }
  write_until(UINT32_MAX, 0);
  row.end_row();
  return row.rows();
}

unsigned write_snip(const Layout& layout, std::string& out) {
  write_gutter(layout, std::nullopt, out);
  std::string mark = "8<";
  if (layout.text_width > 2) {
    mark += ' ';
    append_repeated(mark, kHorizontal, layout.text_width - 3);
  }
  if (layout.text_width < 2) mark.resize(layout.text_width);
  if (!layout.style.numbers) out += layout.styles->gutter;
  out += mark;
  out += layout.styles->reset;
  out += '\n';
  return 1;
}

unsigned write_footer(const Layout& layout, std::string& out) {
  if (!layout.style.grid) return 0;
  write_rule(layout, "┴", out);
  return 1;
}

}  // namespace tinct
