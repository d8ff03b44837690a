// Cubic Bézier easing curves as CSS defines them: the curve runs from (0, 0)
// to (1, 1) through two control points, and maps elapsed time (x) to
// progress (y). Evaluated by solving x(s) = t with Newton steps, falling back
// to bisection where the slope is flat.
//
// THREAD-SAFETY: values and pure functions.
#pragma once

namespace quill::ui {

struct CubicBezier {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;

  // Progress at time fraction t; t outside 0..1 is clamped.
  float operator()(float t) const;
};

inline constexpr CubicBezier easeLinear{0, 0, 1, 1};
// The toolkit's two curves: a calm standard curve and a quick-out curve.
inline constexpr CubicBezier easeStandard{0.2f, 0.7f, 0.2f, 1.0f};
inline constexpr CubicBezier easeOut{0.16f, 1.0f, 0.3f, 1.0f};

}  // namespace quill::ui
