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
  utf16_.resize(line.size());
  const auto end = utf8::unchecked::utf8to16(line.begin(), line.end(), utf16_.begin());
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
