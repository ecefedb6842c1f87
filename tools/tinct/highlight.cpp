// Collects the runs KSyntaxHighlighting reports for each line.
#include "highlight.hpp"

#include <KSyntaxHighlighting/Format>

#include <utf8cpp/utf8.h>
#include <QStringView>

namespace tinct {

LineHighlighter::LineHighlighter(const KSyntaxHighlighting::Definition& definition,
                                 const KSyntaxHighlighting::Theme& theme) {
  setDefinition(definition);
  setTheme(theme);
}

const std::vector<Run>& LineHighlighter::highlight(std::string_view line) {
  // A converting buffer kept across lines saves an allocation per line.
  // Grown, never shrunk, so no line pays for clearing the buffer.
  if (utf16_.size() < line.size()) utf16_.resize(line.size());
  // ASCII widens unit by unit; the rest, from the first other byte on, through utfcpp.
  std::size_t ascii = 0;
  while (ascii < line.size() && static_cast<unsigned char>(line[ascii]) < 0x80) {
    utf16_[ascii] = static_cast<char16_t>(line[ascii]);
    ++ascii;
  }
  const auto end =
      utf8::unchecked::utf8to16(line.begin() + static_cast<std::ptrdiff_t>(ascii), line.end(),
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
