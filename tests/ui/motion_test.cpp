/*
 * Tests the animation helpers: cubic-bezier easing curves, Anim, which tweens or springs toward a
 * target, Oklab color conversion and mixing, and ColorAnim, which tweens colors through Oklab.
 * Each Anim call takes an absolute time in seconds and returns the value at that time. Retargeting
 * starts from the value at the call and, for springs, from the velocity at the call.
 */
#include "ui/motion.h"

#include <gtest/gtest.h>

#include "ui/easing.h"
#include "ui/oklab.h"

namespace quill::ui {
namespace {

using theme::Color;

// Inputs outside 0..1 clamp to the endpoints, and over 100 samples a step may dip by at most 1e-5.
TEST(Easing, EndpointsAndShape) {
  for (const CubicBezier& e : {easeStandard, easeOut, easeLinear}) {
    EXPECT_EQ(e(0), 0);
    EXPECT_EQ(e(1), 1);
    EXPECT_EQ(e(-2), 0);
    EXPECT_EQ(e(3), 1);
    float prev = 0;
    for (int i = 1; i <= 100; ++i) {
      float v = e(static_cast<float>(i) / 100);
      EXPECT_GE(v, prev - 1e-5f) << "monotonic at " << i;
      prev = v;
    }
  }
  EXPECT_NEAR(easeLinear(0.3f), 0.3f, 1e-4f);
  // Both curves front-load the motion.
  EXPECT_GT(easeOut(0.25f), 0.6f);
  EXPECT_GT(easeStandard(0.5f), 0.8f);
  // CSS ease (0.25, 0.1, 0.25, 1) at 0.5 is about 0.8024.
  EXPECT_NEAR((CubicBezier{0.25f, 0.1f, 0.25f, 1.f})(0.5f), 0.8024f, 2e-3f);
}

TEST(Anim, FirstTargetIsImmediateThenTweens) {
  Anim a;
  Tween spec{0.150, easeLinear};
  // A fresh Anim takes its first target at once. Later targets tween from the current value, so
  // 0.075 s into a linear 0.150 s tween the value is halfway, at 0.5.
  EXPECT_EQ(a.tweenTo(1, spec, 10.0), 1);
  EXPECT_FALSE(a.running(10.0));
  EXPECT_EQ(a.tweenTo(0, spec, 10.0), 1) << "a new target starts from where the value is";
  EXPECT_NEAR(a.tweenTo(0, spec, 10.075), 0.5f, 1e-4f);
  EXPECT_TRUE(a.running(10.1));
  EXPECT_EQ(a.tweenTo(0, spec, 10.150), 0);
  EXPECT_FALSE(a.running(10.150));
}

TEST(Anim, RetargetMidwayStartsFromCurrentValue) {
  Anim a;
  Tween spec{0.1, easeLinear};
  a.jumpTo(0);
  a.tweenTo(100, spec, 0.0);
  EXPECT_NEAR(a.tweenTo(100, spec, 0.05), 50, 1e-3);
  // At 0.05 the value is 50. Retargeting to 0 tweens from 50 over 0.1 s starting then, so at 0.10
  // it is halfway, 25.
  EXPECT_NEAR(a.tweenTo(0, spec, 0.05), 50, 1e-3);
  EXPECT_NEAR(a.tweenTo(0, spec, 0.10), 25, 1e-3);
}

TEST(Anim, SameFrameTimesGiveSameValues) {
  auto run = [](const std::vector<double>& times) {
    Anim a;
    a.jumpTo(2);
    std::vector<float> out;
    for (double t : times) out.push_back(a.springTo(16, Spring{0.35, 0.15}, t));
    return out;
  };
  std::vector<double> times = {0, 0.016, 0.033, 0.05, 0.2, 0.35};
  // The same list of times must give identical values on two separate runs.
  EXPECT_EQ(run(times), run(times));
  // The spring is evaluated in closed form: skipping frames does not change
  // where it is at a given time.
  Anim a, b;
  a.jumpTo(2);
  b.jumpTo(2);
  a.springTo(16, Spring{0.35, 0.15}, 0);
  b.springTo(16, Spring{0.35, 0.15}, 0);
  for (double t = 0; t < 0.2; t += 0.004) a.springTo(16, Spring{0.35, 0.15}, t);
  EXPECT_FLOAT_EQ(a.springTo(16, Spring{0.35, 0.15}, 0.2), b.springTo(16, Spring{0.35, 0.15}, 0.2));
}

TEST(Anim, SpringsSettleAndBounceOvershoots) {
  struct Case {
    Spring spring;
    bool overshoots;
  };
  // Bounce 0.15 overshoots, while springSmooth and a negative bounce do not. Each is stepped at 60
  // Hz and must settle within 3 seconds exactly on 100.
  for (const Case& c :
       {Case{{0.35, 0.15}, true}, Case{springSmooth, false}, Case{{0.4, -0.5}, false}}) {
    Anim a;
    a.jumpTo(0);
    a.springTo(100, c.spring, 0);
    float peak = 0;
    double t = 0;
    for (; t < 5 && a.running(t); t += 1.0 / 60)
      peak = std::max(peak, a.springTo(100, c.spring, t));
    EXPECT_LT(t, 3.0) << "settles";
    EXPECT_EQ(a.value(t), 100);
    EXPECT_EQ(peak > 100.01f, c.overshoots) << c.spring.bounce;
  }
}

TEST(Anim, SpringRetargetKeepsVelocity) {
  Anim a;
  a.jumpTo(0);
  a.springTo(100, springSmooth, 0);
  float mid = a.springTo(100, springSmooth, 0.1);
  // Reversing mid-flight: momentum carries the value further up first.
  a.springTo(0, springSmooth, 0.1);
  EXPECT_GT(a.value(0.12), mid);
}

TEST(Oklab, EndpointsAndRoundTrip) {
  Color red{229, 72, 77, 255}, blue{61, 111, 255, 128};
  EXPECT_EQ(mixOklab(0, red, blue), red);
  EXPECT_EQ(mixOklab(1, red, blue), blue);
  for (Color c : {red, blue, theme::White, theme::Black, Color{18, 52, 86, 10}})
    EXPECT_EQ(fromOklab(toOklab(c)), c);
  EXPECT_NEAR(toOklab(theme::White).L, 1.0f, 1e-3f);
  EXPECT_NEAR(toOklab(theme::Black).L, 0.0f, 1e-3f);
  // Halfway between black and white in Oklab is lighter than the sRGB midpoint
  // in lightness terms, i.e. perceptually even: L = 0.5.
  EXPECT_NEAR(toOklab(mixOklab(0.5f, theme::Black, theme::White)).L, 0.5f, 0.01f);
}

// A fresh ColorAnim returns its first target at once. 0.1 s into a 0.25 s tween is progress 0.4,
// which is eased and then mixed in Oklab, and the result must match that mix exactly.
TEST(ColorAnim, TweensThroughOklab) {
  ColorAnim c;
  Tween spec{0.25, easeOut};
  Color from{80, 80, 80, 255}, to{61, 111, 255, 255};
  EXPECT_EQ(c.tweenTo(from, spec, 1.0), from);
  c.tweenTo(to, spec, 1.0);
  EXPECT_TRUE(c.running(1.1));
  EXPECT_EQ(c.tweenTo(to, spec, 1.1), mixOklab(easeOut(0.4f), from, to));
  EXPECT_EQ(c.tweenTo(to, spec, 1.25), to);
  EXPECT_FALSE(c.running(1.25));
}

}  // namespace
}  // namespace quill::ui
