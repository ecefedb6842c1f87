// SPDX-License-Identifier: MIT
// A cheap pass over a text, at about the speed of memory, that follows the nesting of its
// brackets, strings and comments in the languages where that is what the highlighter's context
// stack holds at a line start (JSON, JavaScript), and writes a short text standing for all it
// has seen: highlighted from the start of a file, that text leaves the highlighter in the state
// the lines seen would leave it in, most of the time. A worker starts its chunk from there; a
// wrong guess costs the stitching pass time, never output, since the pass checks every start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tinct {

class Nesting {
 public:
  // The scanner for the language called `definition`, when there is one for it.
  static std::optional<Nesting> for_language(std::string_view definition);

  // Follows the whole lines `lines`, the next ones of the text.
  void feed(std::string_view lines);
  // The text standing for the lines followed so far: the openers still open before the last
  // line, then that line as it is when it is short (its end decides the state after it as much
  // as the nesting does), else the openers still open after it. Empty once the nesting has
  // gone too deep to follow: chunks then start after an empty line.
  std::string prefix() const;

 private:
  enum class Language : std::uint8_t { Json, JavaScript };
  // What is open: brackets, and the strings, templates and comments that span lines.
  enum class Open : std::uint8_t {
    Object,            // JSON's object, or JavaScript's braces
    Value,             // JSON: after a key's colon
    Array,             // JSON
    Template,          // JavaScript: `...`
    Substitution,      // JavaScript: ${...} in a template
    Comment,           // JavaScript: /* ... */
    DocComment,        // JavaScript: /** ... */ or /*! ... */, which the Doxygen rules read
    String,            // JSON: a string that a line end does not close
    QuotedString,      // JavaScript: "..." continued with a backslash at the line end
    ApostropheString,  // JavaScript: '...' the same
  };

  explicit Nesting(Language language) : language_(language) {}
  void line(std::string_view text);
  void json_line(std::string_view text);
  void javascript_line(std::string_view text);
  static std::string openers(const std::vector<Open>& open);

  Language language_;
  std::vector<Open> open_;
  std::vector<Open> before_last_;  // what was open before the last line
  std::string last_;               // the last line, when it is short
  bool last_short_ = false;
  bool regex_allowed_ = true;  // JavaScript: a slash here would start a regular expression
  bool lost_ = false;          // the nesting went too deep to follow
};

}  // namespace tinct
