// SPDX-License-Identifier: MIT
// Language and theme lookups over the library's repository, and their listings.
#include "catalog.hpp"

#include <fmt/format.h>
#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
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

// The definition with a file pattern that matches `file_name` in any letter case; of several,
// the one of the highest priority, as the library itself chooses.
ksh::Definition match_in_any_case(const ksh::Repository& repository, const QString& file_name) {
  ksh::Definition best;
  for (const auto& definition : repository.definitions()) {
    if (best.isValid() && definition.priority() <= best.priority()) continue;
    for (const auto& pattern : definition.extensions()) {
      const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption);
      if (matcher.match(file_name).hasMatch()) {
        best = definition;
        break;
      }
    }
  }
  return best;
}

// `head` with a "#!/usr/bin/env -S python3 -u" line read as "#!/usr/bin/env python3 -u": the
// MIME detection knows the programs env starts, not env's own options and assignments.
std::string without_env_options(std::string_view head) {
  const auto line_end = std::min(head.find('\n'), head.size());
  std::string_view line = head.substr(0, line_end);
  if (!line.starts_with("#!")) return std::string(head);
  std::vector<std::string_view> words;
  for (std::size_t at = 2; at < line.size();) {
    const auto start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const auto end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  if (words.empty() || !(words[0] == "env" || words[0].ends_with("/env"))) {
    return std::string(head);
  }
  std::size_t program = 1;
  bool dropped = false;  // only a line with options of env's to drop is rewritten
  while (program < words.size()) {
    const std::string_view word = words[program];
    if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
      program += 2;  // an option with its value
    } else if (word.starts_with("-S") && word.size() > 2) {
      words[program] = word.substr(2);  // "-Spython3": the program follows at once
      dropped = true;
      break;
    } else if (word.starts_with('-') || word.find('=') != std::string_view::npos) {
      ++program;
    } else {
      break;
    }
    dropped = true;
  }
  if (!dropped || program >= words.size()) return std::string(head);
  std::string out = fmt::format("#!{}", words[0]);
  for (std::size_t i = program; i < words.size(); ++i) out += fmt::format(" {}", words[i]);
  out += head.substr(line_end);
  return out;
}

}  // namespace

std::optional<ksh::Definition> find_language(const ksh::Repository& repository,
                                             std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& definition : repository.definitions()) {
    if (same_name(definition.name(), name)) return definition;
  }
  const QString as_extension = to_qstring(fmt::format("file.{}", name));
  const QString as_name = to_qstring(name);
  auto by_file = repository.definitionForFileName(as_extension);
  if (!by_file.isValid()) by_file = repository.definitionForFileName(as_name);
  // "-l SH" or "-l MAKEFILE": the patterns in any letter case.
  if (!by_file.isValid()) by_file = match_in_any_case(repository, as_extension);
  if (!by_file.isValid()) by_file = match_in_any_case(repository, as_name);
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
  const std::string sniffed = without_env_options(head.substr(0, kSniffedBytes));
  const auto data = QByteArray::fromRawData(sniffed.data(), static_cast<int>(sniffed.size()));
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
