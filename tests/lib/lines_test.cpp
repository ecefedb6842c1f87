// SPDX-License-Identifier: MIT
#include "scrivel/line_split.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
  const char* name;
  std::string text;
  // Views of string literals, which outlive the table; a view of a temporary string would dangle.
  std::vector<std::string_view> lines;
};

// A line feed ends a line rather than parting two, so "a\n\n" gives "a" and "" but no third line.
// One carriage return at a line's end goes too, even without a line feed.
TEST(SplitLines, FollowsTheLineRule) {
  const SplitCase cases[] = {
      {"empty text", "", {}},
      {"no line feed", "abc", {"abc"}},
      {"final line feed adds nothing", "abc\n", {"abc"}},
      {"lone line feed", "\n", {""}},
      {"empty line between", "a\n\nb", {"a", "", "b"}},
      {"two final line feeds", "a\n\n", {"a", ""}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"crlf without final", "a\r\nb\r", {"a", "b"}},
      {"only one carriage return removed", "a\r\r\n", {"a\r"}},
      {"inner carriage return stays", "a\rb\n", {"a\rb"}},
      {"colour and tabs kept", "\x1b[31mred\t\x1b[0m\n", {"\x1b[31mred\t\x1b[0m"}},
  };
  for (const auto& c : cases) {
    // The loop goes on after a mismatch, so each failure needs its case's name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrivel::split_lines(c.text), c.lines);
  }
}

}  // namespace
