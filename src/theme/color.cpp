/*
 * Parses and prints #RRGGBB colours, blends two colours per channel, and rates contrast from
 * relative luminance; ensureContrast and readableOn use that rating to choose text colours meeting
 * the 4.5 threshold when they can.
 */
#include "theme/color.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace quill::theme {
namespace {

constexpr double kReadable = 4.5;

constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each step is computed and rounded in single precision, then truncated.
std::uint8_t mixComponent(float t, std::uint8_t a, std::uint8_t b) {
  const float ta = static_cast<float>(a);
  const float tb = static_cast<float>(b);
  const float towardB = tb * t;
  const float keepA = ta * (1.0f - t);
  const float sum = towardB + keepA;
  // Adding 0.5 before truncating rounds to nearest; t=0.5, a=0, b=255 gives 127.5+0.5, so 128.
  const float rounded = sum + 0.5f;
  return static_cast<std::uint8_t>(static_cast<int>(rounded));
}

}  // namespace

std::optional<Color> parseColor(std::string_view text) {
  // Only the seven-character form passes; shorthand such as #fff fails, and the result is always
  // opaque.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(text[1 + 2 * i]);
    int lo = hexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    parts[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Color{parts[0], parts[1], parts[2], 255};
}

std::string formatColor(Color c) { return fmt::format("#{:02X}{:02X}{:02X}", c.R, c.G, c.B); }

Color mix(float t, Color a, Color b) {
  // The negated test also maps NaN to 0.
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return {mixComponent(t, a.R, b.R), mixComponent(t, a.G, b.G), mixComponent(t, a.B, b.B), 255};
}

double linear(std::uint8_t v) {
  const double x = static_cast<double>(v) / 255.0;
  if (x <= 0.04045) return x / 12.92;
  return std::pow((x + 0.055) / 1.055, 2.4);
}

double luminance(Color c) {
  return 0.2126 * linear(c.R) + 0.7152 * linear(c.G) + 0.0722 * linear(c.B);
}

double contrast(Color a, Color b) {
  double la = luminance(a);
  double lb = luminance(b);
  // Dividing the lighter by the darker keeps the ratio at least 1; white on black gives 1.05/0.05
  // = 21.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

Color ensureContrast(bool dark, Color fg, Color bg) {
  const Color target = dark ? White : Black;
  // Each pass moves 5% toward white when dark, else black; after 12 passes the colour is returned
  // even if still below 4.5.
  for (int i = 0; i < 12; ++i) {
    if (contrast(fg, bg) >= kReadable) break;
    fg = mix(0.05f, fg, target);
  }
  return fg;
}

Color readableOn(Color bg) {
  const double onWhite = contrast(White, bg);
  if (onWhite >= kReadable) return White;
  // Falls back to whichever contrasts more, black winning a tie.
  if (contrast(Black, bg) >= onWhite) return Black;
  return White;
}

}  // namespace quill::theme
