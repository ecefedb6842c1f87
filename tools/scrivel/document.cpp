// SPDX-License-Identifier: MIT
// Turning a text into display lines in one pass, with room for them all made first.
#include "document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "scrivel/lines.hpp"

namespace scrivel_program {

scrivel::Lines display_lines(std::string_view text, const ContentRules& rules, bool numbers) {
  constexpr std::size_t kGutter = 8;
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  scrivel::Lines display;
  display.reserve(lines, text.size() + (numbers ? lines * kGutter : 0));
  std::string scratch;
  std::string numbered;
  std::uint64_t number = 0;
  scrivel::for_each_line(text, [&](std::string_view raw) {
    const std::string_view shown = display_line(raw, rules, scratch);
    if (!numbers) {
      display.append(shown);
      return;
    }
    numbered.clear();
    fmt::format_to(std::back_inserter(numbered), "{:>7} ", ++number);
    numbered += shown;
    display.append(numbered);
  });
  return display;
}

}  // namespace scrivel_program
