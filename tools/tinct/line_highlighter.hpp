// SPDX-License-Identifier: MIT
// Line-by-line highlighting through KSyntaxHighlighting.
#pragma once

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <cstdint>
#include <string_view>
#include <vector>

#include "runs.hpp"

namespace tinct {

// Highlights the lines of one file in order, carrying the library's state from each line to
// the next. The library only offers this by subclassing.
class LineHighlighter final : public KSyntaxHighlighting::AbstractHighlighter {
 public:
  explicit LineHighlighter(const KSyntaxHighlighting::Definition& definition);

  // The runs of the next line (valid UTF-8), in order, covering at most its first
  // kHighlightLimit bytes; valid until the next call.
  const std::vector<Run>& highlight(std::string_view line);

  // The state after the last line highlighted, and the one the next line starts from.
  const KSyntaxHighlighting::State& state() const { return state_; }
  void set_state(const KSyntaxHighlighting::State& state) { state_ = state; }
  // The state after one empty line at the start of a file: a speculative start that a true
  // state can be checked against.
  KSyntaxHighlighting::State empty_line_state();
  // The state after the lines of `prefix` at the start of a file (after one empty line when it
  // is empty): a speculative start as a nesting scan guesses it (nesting.hpp). The state to go
  // on from is left as it was.
  KSyntaxHighlighting::State state_after(std::string_view prefix);

 protected:
  void applyFormat(int offset, int length, const KSyntaxHighlighting::Format& format) override;

 private:
  KSyntaxHighlighting::State state_;
  std::vector<Run> runs_;
  std::vector<char16_t> utf16_;  // the line as the library reads it, reused from line to line
};

}  // namespace tinct
