// SPDX-License-Identifier: MIT
// Finding and listing the languages and themes KSyntaxHighlighting ships.
#pragma once

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <optional>
#include <string>
#include <string_view>

namespace tinct {

// The language called `name`, or the one for files with extension `name`, or for files named
// `name` (a pattern such as "Makefile"); each in any letter case.
std::optional<KSyntaxHighlighting::Definition> find_language(
    const KSyntaxHighlighting::Repository& repository, std::string_view name);

// The language for the file at `path` ("-" for standard input): from its name, else from what
// `head`, the start of its text, looks like (a "#!" line, also through env with its options,
// say); invalid when neither tells.
KSyntaxHighlighting::Definition detect_language(const KSyntaxHighlighting::Repository& repository,
                                                std::string_view path, std::string_view head);

// The theme called `name`, in any letter case.
std::optional<KSyntaxHighlighting::Theme> find_theme(
    const KSyntaxHighlighting::Repository& repository, std::string_view name);

// Names and patterns below come through caret notation (visible.hpp): a definition or theme in
// the user's data directories may carry any character in them.

// The name of `theme`.
std::string theme_name(const KSyntaxHighlighting::Theme& theme);
// One line per language, "Name: pattern, pattern", sorted by name.
std::string list_languages(const KSyntaxHighlighting::Repository& repository);
// One theme name per line, sorted.
std::string list_themes(const KSyntaxHighlighting::Repository& repository);
// The theme names, comma-separated, for a usage error.
std::string theme_names(const KSyntaxHighlighting::Repository& repository);

}  // namespace tinct
