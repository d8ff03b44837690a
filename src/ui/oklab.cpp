/*
 * Converts 8-bit sRGB colours to Oklab and back, and blends two colours in Oklab. The forward path
 * linearises each channel, applies a matrix, takes cube roots and applies a second matrix. The
 * inverse path undoes these steps, cubing in place of the cube roots. Alpha is scaled to 0..1 and
 * back without being transformed.
 */
#include "ui/oklab.h"

#include <algorithm>
#include <cmath>

namespace quill::ui {
namespace {

// sRGB decoding: values at or below 0.04045 use the linear segment, and values above it use the
// 2.4 power curve.
float toLinear(std::uint8_t v) {
  float x = static_cast<float>(v) / 255.f;
  return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t fromLinear(float x) {
  // Blended Oklab colours can fall outside the sRGB gamut, so the value is clamped both before and
  // after encoding and then rounded to the nearest 8-bit step.
  x = std::clamp(x, 0.f, 1.f);
  float s = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.f / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.f, 1.f) * 255.f));
}

}  // namespace

Oklab toOklab(theme::Color c) {
  float r = toLinear(c.R), g = toLinear(c.G), b = toLinear(c.B);
  float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s,
          static_cast<float>(c.A) / 255.f};
}

theme::Color fromOklab(const Oklab& c) {
  float l = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
  float m = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
  float s = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {fromLinear(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
          fromLinear(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
          fromLinear(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s),
          static_cast<std::uint8_t>(std::lround(std::clamp(c.alpha, 0.f, 1.f) * 255.f))};
}

theme::Color mixOklab(float t, theme::Color from, theme::Color to) {
  // The endpoints are returned unchanged, so t = 0 and t = 1 give the exact input colours without
  // the rounding of a conversion round trip.
  if (t <= 0) return from;
  if (t >= 1) return to;
  Oklab a = toOklab(from), b = toOklab(to);
  return fromOklab({a.L + (b.L - a.L) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t,
                    a.alpha + (b.alpha - a.alpha) * t});
}

}  // namespace quill::ui
