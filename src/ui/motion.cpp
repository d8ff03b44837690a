/*
 * Computes animated values from the frame time the caller passes in. Anim stores a kind (None,
 * Still, Tween or Spring), the start value, target, start time and active spec, and value(now)
 * evaluates that state in closed form rather than stepping it. A new target restarts the motion
 * from the current value, and a spring also carries over its current velocity. ColorAnim is a
 * tween-only variant that interpolates colours through mixOklab.
 */
#include "ui/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill::ui {
namespace {

// Relative tolerance under which a spring counts as at rest.
constexpr double kRestFraction = 1e-3;
// Lower bound on the rest scale so that a spring with zero distance and zero velocity still has a
// nonzero tolerance instead of comparing against 0.
constexpr double kRestFloor = 1e-4;

// A zero or negative duration counts as already finished; otherwise elapsed time is turned into a
// fraction clamped to 0..1.
double progress(double now, double start, double duration) {
  if (duration <= 0) return 1;
  return std::clamp((now - start) / duration, 0.0, 1.0);
}

}  // namespace

// Clears the stored velocity so a spring started later from this value begins at rest.
float Anim::jumpTo(float target) {
  kind_ = Kind::Still;
  from_ = target_ = target;
  v0_ = 0;
  return target;
}

float Anim::tweenTo(float target, const Tween& spec, double now) {
  if (kind_ == Kind::None) return jumpTo(target);
  // Calling every frame with the same target leaves the running tween alone; only a new target, or
  // a switch away from a spring, restarts it from the value shown now.
  if (target != target_ || (kind_ != Kind::Tween && kind_ != Kind::Still)) {
    float current = value(now);
    if (current == target) return jumpTo(target);
    from_ = current;
    target_ = target;
    start_ = now;
    tween_ = spec;
    kind_ = Kind::Tween;
  }
  return value(now);
}

float Anim::springTo(float target, const Spring& spec, double now) {
  if (kind_ == Kind::None) return jumpTo(target);
  // The velocity at `now` becomes v0_, so retargeting a moving spring continues its motion without
  // a jolt.
  if (target != target_ || kind_ != Kind::Spring) {
    float current = value(now);
    double v = velocity(now);
    if (current == target && v == 0) return jumpTo(target);
    from_ = current;
    target_ = target;
    start_ = now;
    spring_ = spec;
    v0_ = v;
    kind_ = Kind::Spring;
  }
  return value(now);
}

// w0 = 2π/duration and zeta comes from bounce: bounce 0.3 gives zeta 0.7 (the underdamped branch),
// and bounce -0.5 gives zeta 1/0.5 = 2 (overdamped). With duration 0.5, w0 ≈ 12.57 rad/s.
void Anim::springState(double t, double& x, double& v) const {
  const double x0 = static_cast<double>(from_) - static_cast<double>(target_);
  const double duration = std::max(spring_.duration, 1e-3);
  const double w0 = 2 * std::numbers::pi / duration;
  const double zeta = spring_.bounce >= 0 ? 1 - std::min(spring_.bounce, 1.0)
                                          : 1 / (1 + std::max(spring_.bounce, -0.99));
  if (zeta < 1) {
    const double a = zeta * w0;
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double A = x0, B = (v0_ + a * x0) / wd;
    const double e = std::exp(-a * t), c = std::cos(wd * t), s = std::sin(wd * t);
    x = e * (A * c + B * s);
    v = e * ((-a * A + wd * B) * c + (-a * B - wd * A) * s);
  } else if (zeta == 1) {
    const double C = v0_ + w0 * x0;
    const double e = std::exp(-w0 * t);
    x = (x0 + C * t) * e;
    v = (v0_ - w0 * C * t) * e;
  } else {
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
    const double c2 = (v0_ - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    v = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
  }
}

float Anim::value(double now) const {
  switch (kind_) {
    case Kind::None:
    case Kind::Still: return target_;
    case Kind::Tween: {
      double p = progress(now, start_, tween_.duration);
      if (p >= 1) return target_;
      return from_ + (target_ - from_) * tween_.easing(static_cast<float>(p));
    }
    case Kind::Spring: {
      // Once the rest test passes the exact target is returned, so no small residual displacement
      // is left showing.
      if (!running(now)) return target_;
      double x, v;
      springState(std::max(0.0, now - start_), x, v);
      return static_cast<float>(static_cast<double>(target_) + x);
    }
  }
  return target_;
}

float Anim::velocity(double now) const {
  if (kind_ == Kind::Spring && running(now)) {
    double x, v;
    springState(std::max(0.0, now - start_), x, v);
    return static_cast<float>(v);
  }
  // Slope of the easing curve found by a finite difference over 0.001 of progress, scaled to units
  // per second; a linear tween from 0 to 10 over 0.2 s gives 10 × 1 / 0.2 = 50.
  if (kind_ == Kind::Tween) {
    double p = progress(now, start_, tween_.duration);
    if (p >= 1 || tween_.duration <= 0) return 0;
    float dp = 1e-3f;
    float a = tween_.easing(static_cast<float>(p)), b = tween_.easing(static_cast<float>(p) + dp);
    return static_cast<float>((target_ - from_) * (b - a) / dp / tween_.duration);
  }
  return 0;
}

bool Anim::running(double now) const {
  switch (kind_) {
    case Kind::None:
    case Kind::Still: return false;
    case Kind::Tween: return progress(now, start_, tween_.duration) < 1;
    case Kind::Spring: {
      double x, v;
      double t = std::max(0.0, now - start_);
      springState(t, x, v);
      // The tolerance scales with the motion: from 0 to 100 with no initial velocity, the scale is
      // 100, so the spring rests once |x| ≤ 0.1 and |v| × duration ≤ 0.1.
      double scale = std::max(
          std::abs(static_cast<double>(from_) - target_) + std::abs(v0_) * spring_.duration,
          kRestFloor);
      return std::abs(x) > scale * kRestFraction ||
             std::abs(v) * spring_.duration > scale * kRestFraction;
    }
  }
  return false;
}

theme::Color ColorAnim::jumpTo(theme::Color target) {
  initialized_ = true;
  // The zero-duration spec makes progress report 1, so at() returns the target and running() is
  // false.
  from_ = target_ = shown_ = target;
  start_ = 0;
  spec_ = {0, easeLinear};
  return target;
}

theme::Color ColorAnim::at(double now) const {
  double p = progress(now, start_, spec_.duration);
  if (p >= 1) return target_;
  return mixOklab(spec_.easing(static_cast<float>(p)), from_, target_);
}

theme::Color ColorAnim::tweenTo(theme::Color target, const Tween& spec, double now) {
  if (!initialized_) return jumpTo(target);
  if (target != target_) {
    // The new tween starts from the colour shown at this moment, which may be partway through the
    // previous one.
    from_ = at(now);
    target_ = target;
    start_ = now;
    spec_ = spec;
  }
  shown_ = at(now);
  return shown_;
}

bool ColorAnim::running(double now) const {
  return initialized_ && progress(now, start_, spec_.duration) < 1 && from_ != target_;
}

}  // namespace quill::ui
