// Animated values: timed tweens along an easing curve and springs, stepped by
// the frame clock the caller passes in (never the wall clock), so the same
// sequence of frame times always gives the same values. A value that is set
// for the first time takes its target at once; later targets animate from
// wherever the value is at that moment (a spring keeps its velocity).
//
// Colours animate either per sRGB component (the caller does that with four
// scalars) or through Oklab (ColorAnim).
//
// THREAD-SAFETY: plain values; owned and used by the UI thread.
#pragma once

#include "theme/color.h"
#include "ui/easing.h"
#include "ui/oklab.h"

namespace quill::ui {

struct Tween {
  double duration = 0.2;  // seconds
  CubicBezier easing = easeStandard;
};

// A spring given the way designers give one: the time it takes to come
// (perceptually) to rest, and how much it overshoots (0 critically damped,
// up to 1 undamped; negative values overdamp). Mass 1.
struct Spring {
  double duration = 0.5;
  double bounce = 0;
};

// The toolkit's calm, critically damped spring.
inline constexpr Spring springSmooth{0.5, 0.0};

class Anim {
 public:
  // The value at `now` while moving to `target`.
  float tweenTo(float target, const Tween& spec, double now);
  float springTo(float target, const Spring& spec, double now);
  float jumpTo(float target);

  float value(double now) const;
  float target() const { return target_; }
  // True while the value has not reached its target at `now`.
  bool running(double now) const;

 private:
  enum class Kind { None, Still, Tween, Spring };
  float velocity(double now) const;
  // Displacement from the target and velocity of the spring at elapsed time t.
  void springState(double t, double& x, double& v) const;

  Kind kind_ = Kind::None;
  float from_ = 0;
  float target_ = 0;
  double start_ = 0;
  Tween tween_{};
  Spring spring_{};
  double v0_ = 0;
};

// A colour animated in Oklab with a tween.
class ColorAnim {
 public:
  theme::Color tweenTo(theme::Color target, const Tween& spec, double now);
  theme::Color jumpTo(theme::Color target);
  bool running(double now) const;

 private:
  bool initialized_ = false;
  theme::Color from_{}, target_{}, shown_{};
  double start_ = 0;
  Tween spec_{};
  theme::Color at(double now) const;
};

}  // namespace quill::ui
