// SPDX-License-Identifier: MIT
// SGR sequences per format, precomputed once, and the perceptual match to the 256 palette.
#include "theme_styles.hpp"

#include <KSyntaxHighlighting/Format>

#include <fmt/format.h>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

// Turns the formats of a language definition and a theme into terminal escape strings that can be
// looked up by format id. The entry point gathers the formats, sizes a table by their highest id
// and fills each slot with a complete sequence. Colours go out as they are at true colour depth;
// otherwise each is replaced by the closest of 240 palette entries, compared in Oklab, where plain
// squared distance follows perceived difference. One colour builder serves the whole call, so
// formats and gutter share its remembered matches.
struct Oklab {
  float l, a, b;
};

// Undoes the sRGB transfer curve, as the matrices in to_oklab need linear light. The channel must
// be 0 to 255: 10 (0.039) takes the straight segment, 11 (0.043) the power curve.
float linear(std::uint32_t channel) {
  const float c = static_cast<float>(channel) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Oklab to_oklab(std::uint32_t rgb) {
  const float r = linear(rgb >> 16 & 0xFF), g = linear(rgb >> 8 & 0xFF), b = linear(rgb & 0xFF);
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The RGB value of xterm colour `index` (16 to 255): a 6x6x6 cube, then 24 greys.
std::uint32_t xterm_rgb(unsigned index) {
  // The greys run from 8 at index 232 to 238 at 255, so pure black and white come only from the
  // cube.
  if (index >= 232) {
    const std::uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::array<std::uint32_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  // For 208, i is 192: red level 5, green 32 % 6 = 2, blue 0, giving 255, 135, 0.
  const unsigned i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

// Converted on first use and kept; slot i stands for palette index 16 + i.
const std::array<Oklab, 240>& xterm_oklab() {
  static const std::array<Oklab, 240> table = [] {
    std::array<Oklab, 240> out{};
    for (unsigned i = 0; i < out.size(); ++i) out[i] = to_oklab(xterm_rgb(16 + i));
    return out;
  }();
  return table;
}

// Builds the SGR parameters of one theme's colours, remembering each palette match: a theme
// uses few colours, many times over.
class ColourParameters {
 public:
  explicit ColourParameters(ColorDepth depth) : depth_(depth) {}

  // "38;2;R;G;B" or "38;5;N" (48 for a background).
  std::string operator()(std::uint32_t rgb, bool background) {
    const int layer = background ? 48 : 38;
    if (depth_ == ColorDepth::TrueColor) {
      return fmt::format("{};2;{};{};{}", layer, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    }
    // The 0 is a placeholder, replaced at once for a new colour; a repeated one skips the palette
    // search.
    auto [it, added] = nearest_.try_emplace(rgb, 0);
    if (added) it->second = nearest_xterm256(rgb);
    return fmt::format("{};5;{}", layer, it->second);
  }

 private:
  ColorDepth depth_;
  std::unordered_map<std::uint32_t, std::uint8_t> nearest_;
};

// Drops the alpha byte, so that equal colours compare equal and share one remembered match.
std::uint32_t rgb_of(QRgb color) {
  return color & 0xFFFFFF;
}

std::string format_sgr(const ksh::Format& format, const ksh::Theme& theme,
                       ColourParameters& colour) {
  // The leading 0 clears the previous style, so sequences can follow one another directly. Bold
  // text in colour 208 gives "0;1;38;5;208" between the bracket and the m.
  std::string sgr = "\x1b[0";
  if (format.isBold(theme)) sgr += ";1";
  if (format.isItalic(theme)) sgr += ";3";
  if (format.isUnderline(theme)) sgr += ";4";
  if (format.isStrikeThrough(theme)) sgr += ";9";
  // Plain text keeps the terminal's own foreground, so it reads on any background.
  const std::uint32_t text = rgb_of(format.textColor(theme).rgb());
  if (format.hasTextColor(theme) && text != rgb_of(theme.textColor(ksh::Theme::Normal))) {
    sgr += ';' + colour(text, false);
  }
  if (format.hasBackgroundColor(theme)) {
    sgr += ';' + colour(rgb_of(format.backgroundColor(theme).rgb()), true);
  }
  return sgr + 'm';
}

// Every format `definition` can apply, its own and those of the definitions it includes.
std::vector<ksh::Format> all_formats(const ksh::Definition& definition) {
  std::vector<ksh::Format> formats;
  for (const auto& format : definition.formats()) formats.push_back(format);
  for (const auto& included : definition.includedDefinitions()) {
    for (const auto& format : included.formats()) formats.push_back(format);
  }
  return formats;
}

// Ids index the table, so its size is the highest id plus one, not the number of formats: ids 3
// and 7 need 8 slots. Without formats, slot 0 still exists.
std::size_t format_count(const std::vector<ksh::Format>& formats) {
  std::size_t count = 1;
  for (const auto& format : formats) count = std::max<std::size_t>(count, format.id() + 1u);
  return count;
}

}  // namespace

// Indices 0 to 15 are left out because terminals let users redefine them. On a tie the lower index
// stays.
std::uint8_t nearest_xterm256(std::uint32_t rgb) {
  const Oklab want = to_oklab(rgb);
  const auto& table = xterm_oklab();
  float best_distance = std::numeric_limits<float>::max();
  unsigned best = 0;
  for (unsigned i = 0; i < table.size(); ++i) {
    const float dl = table[i].l - want.l, da = table[i].a - want.a, db = table[i].b - want.b;
    const float distance = dl * dl + da * da + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(16 + best);
}

Styles theme_styles(const ksh::Definition& definition, const ksh::Theme& theme, ColorDepth depth) {
  const auto formats = all_formats(definition);
  ColourParameters colour(depth);
  Styles styles;
  // Ids in a gap between formats keep this plain reset.
  styles.formats.assign(format_count(formats), "\x1b[0m");
  for (const auto& format : formats)
    styles.formats[format.id()] = format_sgr(format, theme, colour);
  styles.gutter =
      fmt::format("\x1b[0;{}m", colour(rgb_of(theme.editorColor(ksh::Theme::LineNumbers)), false));
  // Dim and bold carry no 0, so they add to the style in force; 22 ends both of them.
  styles.control = "\x1b[2m";
  styles.bold = "\x1b[1m";
  // SGR 22 ends bold; 21 reads as double underline on many terminals.
  styles.end_bold = "\x1b[22m";
  styles.reset = "\x1b[0m";
  return styles;
}

}  // namespace tinct
