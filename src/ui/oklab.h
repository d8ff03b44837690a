// The Oklab perceptual colour space, for colour animations that should pass
// through even-looking intermediate colours instead of the muddy midpoints of
// sRGB interpolation. Conversions from and to 8-bit sRGB (alpha carried
// through untouched) and interpolation between two sRGB colours.
//
// THREAD-SAFETY: pure functions.
#pragma once

#include "theme/color.h"

namespace quill::ui {

struct Oklab {
  float L = 0, a = 0, b = 0;
  float alpha = 1;  // 0..1
};

Oklab toOklab(theme::Color c);
// Out-of-gamut results are clamped per channel; rounded to nearest.
theme::Color fromOklab(const Oklab& c);
// t = 0 gives `from`, t = 1 gives `to` exactly.
theme::Color mixOklab(float t, theme::Color from, theme::Color to);

}  // namespace quill::ui
