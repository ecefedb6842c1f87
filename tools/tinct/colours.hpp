// SPDX-License-Identifier: MIT
// Terminal colour: SGR sequences for the theme's formats, 24-bit or from the xterm 256 palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinct {

enum class ColorDepth : std::uint8_t { TrueColor, Palette256 };

// The nearest of xterm colours 16 to 255 to `rgb` (0xRRGGBB), by distance in Oklab.
std::uint8_t nearest_xterm256(std::uint32_t rgb);

// Every SGR sequence a layout writes. With colour off all of them are empty, so the output
// holds no escape sequence at all.
struct Styles {
  std::vector<std::string> formats{};  // by Format::id(); id 0 is plain text
  std::string gutter{};                // line numbers, grid and snip marks
  std::string control{};               // caret notation (dim)
  std::string bold{};                  // the file name
  std::string end_bold{};
  std::string reset{};  // at the end of every row
};

inline Styles no_styles() {
  return Styles{.formats = {""}};
}

}  // namespace tinct
