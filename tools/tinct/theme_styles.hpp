// SPDX-License-Identifier: MIT
// The SGR sequences of a theme's formats, built from the library's definitions and themes.
#pragma once

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Theme>

#include "colours.hpp"

namespace tinct {

// The styles of every format `definition` can apply (by Format::id()), in `theme`; an invalid
// definition gives the frame's styles alone.
Styles theme_styles(const KSyntaxHighlighting::Definition& definition,
                    const KSyntaxHighlighting::Theme& theme, ColorDepth depth);

}  // namespace tinct
