// SPDX-License-Identifier: MIT
// Language and theme lookups over the library's repository, and their listings.
#include "catalog.hpp"

#include <fmt/format.h>
#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>
#include <vector>

#include "visible.hpp"

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A name or pattern from the repository, which reads the user's data directories too: through
// caret notation, like a file name.
std::string shown(const QString& text) {
  return visible(text.toUtf8().toStdString());
}

bool same_name(const QString& a, std::string_view b) {
  return a.compare(to_qstring(b), Qt::CaseInsensitive) == 0;
}

std::vector<ksh::Theme> sorted_themes(const ksh::Repository& repository) {
  std::vector<ksh::Theme> themes;
  for (const auto& theme : repository.themes()) themes.push_back(theme);
  std::sort(themes.begin(), themes.end(), [](const ksh::Theme& a, const ksh::Theme& b) {
    return a.name().compare(b.name(), Qt::CaseInsensitive) < 0;
  });
  return themes;
}

}  // namespace

std::optional<ksh::Definition> find_language(const ksh::Repository& repository,
                                             std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& definition : repository.definitions()) {
    if (same_name(definition.name(), name)) return definition;
  }
  auto by_file = repository.definitionForFileName(to_qstring(fmt::format("file.{}", name)));
  if (!by_file.isValid()) by_file = repository.definitionForFileName(to_qstring(name));
  if (!by_file.isValid()) return std::nullopt;
  return by_file;
}

ksh::Definition detect_language(const ksh::Repository& repository, std::string_view path,
                                std::string_view head) {
  constexpr std::size_t kSniffedBytes = 4096;
  const bool named = path != "-";
  if (named) {
    auto by_name = repository.definitionForFileName(to_qstring(path));
    if (by_name.isValid()) return by_name;
  }
  head = head.substr(0, kSniffedBytes);
  const auto data = QByteArray::fromRawData(head.data(), static_cast<int>(head.size()));
  const QMimeDatabase mime_types;
  const QMimeType type = named ? mime_types.mimeTypeForFileNameAndData(to_qstring(path), data)
                               : mime_types.mimeTypeForData(data);
  return repository.definitionForMimeType(type.name());
}

std::optional<ksh::Theme> find_theme(const ksh::Repository& repository, std::string_view name) {
  for (const auto& theme : repository.themes()) {
    if (same_name(theme.name(), name)) return theme;
  }
  return std::nullopt;
}

std::string list_languages(const ksh::Repository& repository) {
  std::vector<ksh::Definition> definitions;
  for (const auto& definition : repository.definitions()) {
    if (!definition.isHidden()) definitions.push_back(definition);
  }
  std::sort(definitions.begin(), definitions.end(),
            [](const ksh::Definition& a, const ksh::Definition& b) {
              return a.name().compare(b.name(), Qt::CaseInsensitive) < 0;
            });
  std::string out;
  for (const auto& definition : definitions) {
    out += shown(definition.name());
    const auto patterns = definition.extensions();
    for (int i = 0; i < patterns.size(); ++i) {
      out += i == 0 ? ": " : ", ";
      out += shown(patterns[i]);
    }
    out += '\n';
  }
  return out;
}

std::string list_themes(const ksh::Repository& repository) {
  std::string out;
  for (const auto& theme : sorted_themes(repository)) out += shown(theme.name()) + '\n';
  return out;
}

std::string theme_name(const ksh::Theme& theme) {
  return shown(theme.name());
}

std::string theme_names(const ksh::Repository& repository) {
  std::string out;
  for (const auto& theme : sorted_themes(repository)) {
    if (!out.empty()) out += ", ";
    out += shown(theme.name());
  }
  return out;
}

}  // namespace tinct
