// SPDX-License-Identifier: MIT
// The line rule shared by the pager and its hosts: how a text is split into lines.
#pragma once

#include <string_view>
#include <vector>

namespace scrivel {

// The rule: a text is cut at every line feed, an empty last piece is dropped (so a final line
// feed adds no line and an empty text has none), and one carriage return is removed from the
// end of each piece.

// The first line of a non-empty `text` by that rule, which `text` then starts after.
inline std::string_view take_line(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Calls `visit` with each line of `text`, as views into it.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (!text.empty()) visit(take_line(text));
}

// The lines of `text`, as views into it.
inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

}  // namespace scrivel
