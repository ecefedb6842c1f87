// SPDX-License-Identifier: MIT
// The key list from the page's table, as entries, as text, and as the page that shows it.
#include "key_list.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "key_table.hpp"
#include "line_cut.hpp"

namespace scrivel {
namespace {

constexpr std::string_view kTitle = "Keys (any other key goes back):";
// Between the keys and what they do.
constexpr std::string_view kGap = "  ";
// Between two columns of entries.
constexpr std::size_t kColumnGap = 3;
// Ends a key name cut to its column; one column wide.
constexpr std::string_view kEllipsis = "\u2026";

// The longest start of `text` that takes at most `columns` columns, whole characters only.
std::string cut_to_width(std::string_view text, std::uint64_t columns) {
  std::size_t end = 0;
  std::uint64_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Token token = next_token(text, at);
    // A tab's width depends on the column it lands in: the cut ends before one.
    if (token.kind == TokenKind::Tab) break;
    used += token.width;
    if (used > columns) break;
    at = end = token.end;
  }
  return std::string(text.substr(0, end));
}

void pad_to(std::string& text, std::uint64_t columns) {
  const std::uint64_t width = display_width(text);
  if (width < columns) text.append(columns - width, ' ');
}

// The keys of an entry as their names, each but the last with its comma.
std::vector<std::string> pieces_of(std::string_view keys) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t comma = keys.find(", ");
    if (comma == std::string_view::npos) {
      pieces.emplace_back(keys);
      return pieces;
    }
    pieces.emplace_back(keys.substr(0, comma + 1));
    keys.remove_prefix(comma + 2);
  }
}

// The keys of an entry over as many lines of at most `width` columns as they need, broken
// after a comma; a name too wide for a line of its own is cut, ending in an ellipsis.
std::vector<std::string> wrapped_keys(std::string_view keys, std::uint64_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string piece : pieces_of(keys)) {
    if (display_width(piece) > width) {
      piece = width > 0 ? cut_to_width(piece, width - 1) + std::string(kEllipsis) : "";
    }
    if (!line.empty() && display_width(line) + 1 + display_width(piece) <= width) {
      line += ' ';
      line += piece;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line = std::move(piece);
  }
  lines.push_back(std::move(line));
  return lines;
}

// An entry's rows: its keys, and after their first line, in the column after `key_width`,
// what they do.
std::vector<std::string> entry_rows(const KeyHelp& entry, std::uint64_t key_width) {
  std::vector<std::string> rows = wrapped_keys(entry.keys, key_width);
  pad_to(rows.front(), key_width);
  rows.front() += kGap;
  rows.front() += entry.action;
  return rows;
}

struct Widths {
  std::uint64_t keys = 0;    // the widest keys of an entry, all on one line
  std::uint64_t name = 0;    // the widest key name, with its comma
  std::uint64_t action = 0;  // the widest action
};

Widths widths_of(std::span<const KeyHelp> entries) {
  Widths widths;
  for (const KeyHelp& entry : entries) {
    widths.keys = std::max(widths.keys, display_width(entry.keys));
    widths.action = std::max(widths.action, display_width(entry.action));
    for (const std::string& piece : pieces_of(entry.keys)) {
      widths.name = std::max(widths.name, display_width(piece));
    }
  }
  return widths;
}

// The rows of `entries` with their keys in `key_width` columns.
std::vector<std::string> rows_of(std::span<const KeyHelp> entries, std::uint64_t key_width) {
  std::vector<std::string> rows;
  for (const KeyHelp& entry : entries) {
    for (std::string& row : entry_rows(entry, key_width)) rows.push_back(std::move(row));
  }
  return rows;
}

// The entries in one column: the keys take at most half the width, so that every row shows the
// start of what its keys do.
std::vector<std::string> one_column(std::span<const KeyHelp> entries, std::uint16_t columns) {
  return rows_of(entries, std::min<std::uint64_t>(widths_of(entries).keys, columns / 2));
}

// The entries as one of two columns, `width` wide, each action whole; none when even the
// widest key name leaves the actions no room.
std::optional<std::vector<std::string>> column_of(std::span<const KeyHelp> entries,
                                                  std::uint64_t width) {
  const Widths widths = widths_of(entries);
  if (width < widths.name + kGap.size() + widths.action) return std::nullopt;
  return rows_of(entries, std::min(widths.keys, width - kGap.size() - widths.action));
}

// The entries in two columns side by side, each with its own key column, split where the
// taller of them is shortest; none when no split fits `page_height` rows.
std::vector<std::string> two_columns(std::span<const KeyHelp> all, std::uint16_t columns,
                                     std::uint16_t page_height) {
  if (columns < kColumnGap) return {};
  const std::uint64_t width = (columns - kColumnGap) / 2;
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> best;
  for (std::size_t split = 1; split < all.size(); ++split) {
    auto left = column_of(all.first(split), width);
    auto right = column_of(all.subspan(split), width);
    if (!left || !right) continue;
    const std::size_t height = std::max(left->size(), right->size());
    if (height > page_height) continue;
    if (!best || height < std::max(best->first.size(), best->second.size())) {
      best.emplace(std::move(*left), std::move(*right));
    }
  }
  if (!best) return {};
  std::vector<std::string>& rows = best->first;
  rows.resize(std::max(rows.size(), best->second.size()));
  for (std::size_t row = 0; row < best->second.size(); ++row) {
    pad_to(rows[row], width + kColumnGap);
    rows[row] += best->second[row];
  }
  return std::move(rows);
}

// The last row of a page that does not show the whole list.
std::string more_hint(const PagerOptions& options) {
  return options.page_keys ? "more: j/k, Space" : "more: j/k, PageDown";
}

}  // namespace

std::vector<KeyHelp> key_list(const PagerOptions& options) {
  std::vector<KeyHelp> entries;
  std::string_view last;
  for (const KeyRow& row : page_keys()) {
    if (!listed(row, options)) continue;
    const std::string name =
        row.name.empty() ? key_name(*key_of(row, options)) : std::string(row.name);
    if (!entries.empty() && row.description == last) {
      entries.back().keys += ", " + name;
    } else {
      entries.push_back({name, std::string(row.description)});
      last = row.description;
    }
  }
  entries.insert(entries.end(), options.host_keys.begin(), options.host_keys.end());
  return entries;
}

std::string format_key_list(std::span<const KeyHelp> entries, std::uint16_t columns,
                            std::uint16_t indent) {
  std::string text;
  const auto room = static_cast<std::uint16_t>(columns > indent ? columns - indent : 0);
  for (const std::string& row : one_column(entries, room)) {
    text.append(indent, ' ');
    text += row;
    text += '\n';
  }
  return text;
}

KeyListLayout lay_out_key_list(const PagerOptions& options, std::uint16_t columns,
                               std::uint16_t page_height) {
  const std::vector<KeyHelp> entries = key_list(options);
  KeyListLayout layout{{std::string(kTitle), ""}};
  // One column when the page holds it, else two when the width allows, else one that scrolls.
  std::vector<std::string> rows = one_column(entries, columns);
  if (layout.rows.size() + rows.size() > page_height) {
    std::vector<std::string> side_by_side = two_columns(
        entries, columns, static_cast<std::uint16_t>(page_height > 2 ? page_height - 2 : 0));
    if (!side_by_side.empty()) {
      rows = std::move(side_by_side);
    } else {
      layout.scrolls = true;
    }
  }
  for (std::string& row : rows) layout.rows.push_back(std::move(row));
  return layout;
}

std::vector<std::string> key_list_page_rows(const PagerOptions& options, std::uint16_t columns,
                                            std::uint16_t page_height, std::uint64_t top) {
  KeyListLayout layout = lay_out_key_list(options, columns, page_height);
  std::vector<std::string>& rows = layout.rows;
  const std::uint64_t from = std::min<std::uint64_t>(top, rows.size());
  const bool more_below = rows.size() - from > page_height;
  const std::uint64_t shown = std::min<std::uint64_t>(
      rows.size() - from, more_below && page_height > 0 ? page_height - 1 : page_height);
  std::vector<std::string> page(
      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from + shown)));
  if (more_below && page_height > 0) page.push_back(more_hint(options));
  return page;
}

}  // namespace scrivel
