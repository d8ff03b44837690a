// 8-bit RGBA colours and the colour arithmetic the palette is built from:
// parsing and formatting "#RRGGBB", mixing, relative luminance and contrast
// ratio (as WCAG defines them), and nudging a foreground until it is readable.
//
// The rounding here is part of the palette's definition (mix works in single
// precision and truncates after adding 0.5), so changing it changes every
// derived colour. Nothing here knows about themes or any GUI toolkit.
//
// THREAD-SAFETY: pure functions on values; call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::theme {

struct Color {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  std::uint8_t A = 255;

  bool operator==(const Color&) const = default;
};

inline constexpr Color White{255, 255, 255, 255};
inline constexpr Color Black{0, 0, 0, 255};

// "#" plus exactly six hex digits, either case; the result is opaque.
// Anything else gives nullopt.
std::optional<Color> parseColor(std::string_view text);

// "#RRGGBB" in upper case; alpha is not written.
std::string formatColor(Color c);

// The same colour with another alpha.
constexpr Color withAlpha(Color c, std::uint8_t alpha) { return {c.R, c.G, c.B, alpha}; }

// The colour t of the way from a to b (t clamped to 0..1), always opaque.
Color mix(float t, Color a, Color b);

// Linear-light value of one 8-bit sRGB component.
double linear(std::uint8_t v);

// Relative luminance, 0 (black) to 1 (white); alpha is ignored.
double luminance(Color c);

// Contrast ratio of two colours, 1 to 21, symmetric.
double contrast(Color a, Color b);

// Steps `fg` towards white (dark mode) or black (light mode), 5 % at a time
// and at most 12 times, until it reaches a contrast of 4.5 against `bg`. It
// may stay below 4.5 when 12 steps are not enough.
Color ensureContrast(bool dark, Color fg, Color bg);

// White or black, whichever reads on `bg`; white wins whenever it reaches 4.5.
Color readableOn(Color bg);

}  // namespace quill::theme
