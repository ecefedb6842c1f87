// SPDX-License-Identifier: MIT
// Search patterns: PCRE2 regular expressions matched against the visible text of lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_cut.hpp"
#include "scrivel/error.hpp"
#include "scrivel/line_store.hpp"
#include "scrivel/options.hpp"

namespace scrivel {

// A compiled pattern with its match data. Case-insensitive as `SearchCase` says: with Smart,
// when the pattern holds no capital letter (a letter after a backslash, as in \S, does not
// count). Matching skips the escape
// sequences of a line, so a colour sequence never stands between two matched characters.
class Pattern {
 public:
  // The pattern, or an InvalidInput error with PCRE2's message for why it is none.
  static Result<Pattern> compile(std::string_view text, SearchCase search_case = SearchCase::Smart);

  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  const std::string& text() const { return text_; }
  bool caseless() const { return caseless_; }
  SearchCase search_case() const { return search_case_; }

  // Whether the line's visible text holds a match.
  bool matches(std::string_view line) const;
  // The byte ranges of the line that the non-empty matches cover, in order.
  void marks_in(std::string_view line, std::vector<Mark>& marks) const;
  // The same for a text that is already what a line shows, with no escape sequence to skip:
  // the byte ranges of `text` itself, matches that touch joined into one.
  bool matches_text(std::string_view text) const;
  void marks_in_text(std::string_view text, std::vector<Mark>& marks) const;

 private:
  struct Compiled;
  explicit Pattern(std::unique_ptr<Compiled> compiled, std::string text, bool caseless,
                   SearchCase search_case);
  // Calls `visit(begin, end)` for each non-empty match in `text`, in order.
  template <typename Visit>
  void each_match(std::string_view text, Visit visit) const;

  std::unique_ptr<Compiled> compiled_;
  std::string text_;
  bool caseless_ = false;
  SearchCase search_case_ = SearchCase::Smart;
};

// Whether a pattern asks for case to count: it holds a capital letter that no backslash escapes.
bool has_capital_letter(std::string_view pattern);

// Asked every few lines of a search; true ends the search with nothing found.
using SearchStop = std::move_only_function<bool()>;

// The first line from `from` on (forward) or before `from` (backward) that matches, looking at
// lines [from, end) forward or [end, from) backward; nothing when none does or `stop` ends it.
std::optional<std::uint64_t> find_matching_line(const Lines& lines, const Pattern& pattern,
                                                std::uint64_t from, std::uint64_t end,
                                                bool backward, SearchStop* stop = nullptr);

}  // namespace scrivel
