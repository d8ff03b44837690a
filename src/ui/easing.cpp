/*
 * Evaluates a cubic Bézier easing by solving x(s) = t for the curve parameter s and returning
 * y(s); curve gives one coordinate and slope its derivative.
 */
#include "ui/easing.h"

#include <cmath>

namespace quill::ui {
namespace {

// Bernstein form of one coordinate with end points 0 and 1.
float curve(float s, float p1, float p2) {
  float u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

float slope(float s, float p1, float p2) {
  float u = 1 - s;
  return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

float CubicBezier::operator()(float t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  float s = t;
  for (int i = 0; i < 8; ++i) {
    float err = curve(s, x1, x2) - t;
    if (std::fabs(err) < 1e-6f) return curve(s, y1, y2);
    float d = slope(s, x1, x2);
    if (std::fabs(d) < 1e-6f) break;
    s -= err / d;
  }
  // Reached when Newton steps did not converge within eight tries or met a flat slope: bisect over
  // 0..1 instead, up to 40 halvings, assuming x rises with s.
  float lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 40; ++i) {
    float x = curve(s, x1, x2);
    if (std::fabs(x - t) < 1e-6f) break;
    if (x < t)
      lo = s;
    else
      hi = s;
    s = (lo + hi) / 2;
  }
  return curve(s, y1, y2);
}

}  // namespace quill::ui
