// SPDX-License-Identifier: MIT
// Collects the runs KSyntaxHighlighting reports for each line.
#include "line_highlighter.hpp"

#include <KSyntaxHighlighting/Format>

#include <utf8cpp/utf8.h>
#include <QStringView>

#include <utility>

#include "scrivel/lines.hpp"

namespace tinct {

LineHighlighter::LineHighlighter(const KSyntaxHighlighting::Definition& definition) {
  // Runs carry format ids, so the theme is never asked for.
  setDefinition(definition);
}

KSyntaxHighlighting::State LineHighlighter::empty_line_state() {
  auto state = highlightLine(QStringView(), KSyntaxHighlighting::State());
  runs_.clear();
  return state;
}

KSyntaxHighlighting::State LineHighlighter::state_after(std::string_view prefix) {
  if (prefix.empty()) return empty_line_state();
  const KSyntaxHighlighting::State kept = state_;
  state_ = KSyntaxHighlighting::State();
  while (!prefix.empty()) highlight(scrivel::take_line(prefix));
  runs_.clear();
  return std::exchange(state_, kept);
}

const std::vector<Run>& LineHighlighter::highlight(std::string_view line) {
  // Only the head of a long line is highlighted, cut at a character boundary.
  std::string_view head = line.substr(0, kHighlightLimit);
  while (head.size() < line.size() && (line[head.size()] & 0xC0) == 0x80) head.remove_suffix(1);

  // The converting buffer is kept across lines and only ever grows, so no line pays for an
  // allocation or for clearing it.
  if (utf16_.size() < head.size()) utf16_.resize(head.size());
  // ASCII widens unit by unit; the rest, from the first other byte on, goes through utfcpp.
  std::size_t ascii = 0;
  while (ascii < head.size() && static_cast<unsigned char>(head[ascii]) < 0x80) {
    utf16_[ascii] = static_cast<char16_t>(head[ascii]);
    ++ascii;
  }
  const auto end =
      utf8::unchecked::utf8to16(head.begin() + static_cast<std::ptrdiff_t>(ascii), head.end(),
                                utf16_.begin() + static_cast<std::ptrdiff_t>(ascii));
  const auto units = static_cast<qsizetype>(end - utf16_.begin());
  runs_.clear();
  state_ = highlightLine(QStringView(utf16_.data(), units), state_);
  return runs_;
}

void LineHighlighter::applyFormat(int offset, int length,
                                  const KSyntaxHighlighting::Format& format) {
  if (length <= 0) return;
  runs_.push_back(
      {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), format.id()});
}

}  // namespace tinct
