/*
 * Checks the colour helpers: parsing and formatting of #RRGGBB text, weighted mixing, relative
 * luminance, contrast ratio, and the readability helpers built on them. Several expected values
 * are rebuilt from mix and contrast, so those must hold before the ensureContrast cases mean
 * anything.
 */
#include "theme/color.h"

#include <gtest/gtest.h>

namespace quill::theme {
namespace {

// Unwraps the parse unchecked, so it is only for literals the parser accepts.
Color hex(std::string_view text) { return parseColor(text).value(); }

TEST(ColorText, ParsesEitherCaseAsOpaque) {
  EXPECT_EQ(hex("#3D6FFF"), (Color{0x3D, 0x6F, 0xFF, 255}));
  EXPECT_EQ(hex("#abb2bf"), (Color{0xAB, 0xB2, 0xBF, 255}));
  EXPECT_EQ(hex("#000000"), Black);
  EXPECT_EQ(hex("#fFfFfF"), White);
}

TEST(ColorText, RejectsMalformedText) {
  using namespace std::string_view_literals;
  // Each entry breaks one rule: digit count, leading '#', surrounding space, a non-hex digit, a
  // sign, a doubled '#', or an embedded NUL that the sv literal keeps in the view.
  for (std::string_view bad : {""sv, "#"sv, "#12345"sv, "#1234567"sv, "123456"sv, " #123456"sv,
                               "#12345G"sv, "#-12345"sv, "##12345"sv, "#12 456"sv, "#12345\0"sv}) {
    EXPECT_FALSE(parseColor(bad).has_value()) << '"' << bad << '"';
  }
}

TEST(ColorText, FormatsUpperCaseWithoutAlpha) {
  // Alpha 7 is dropped and lower-case input comes back upper-case, so parse then format is not a
  // byte-for-byte round trip.
  EXPECT_EQ(formatColor(Color{0x0a, 0xbc, 0x01, 7}), "#0ABC01");
  EXPECT_EQ(formatColor(hex("#abb2bf")), "#ABB2BF");
}

TEST(Mix, ClampsWeightAndIsAlwaysOpaque) {
  const Color a{10, 20, 30, 40};
  const Color b{200, 100, 50, 0};
  EXPECT_EQ(mix(-1.0f, a, b), withAlpha(a, 255));
  EXPECT_EQ(mix(2.0f, a, b), withAlpha(b, 255));
  EXPECT_EQ(mix(0.0f, a, b), withAlpha(a, 255));
  EXPECT_EQ(mix(1.0f, a, b), withAlpha(b, 255));
}

TEST(Mix, RoundsHalfUpByTruncation) {
  // 127.5 + 0.5 truncates to 128; 12.75 + 0.5 truncates to 13.
  EXPECT_EQ(mix(0.5f, Black, White), (Color{128, 128, 128, 255}));
  EXPECT_EQ(mix(0.05f, Black, White), (Color{13, 13, 13, 255}));
  // Single-precision weights: 0.04 of the way from 0x3D to 0 is 58.56 -> 59.
  EXPECT_EQ(mix(0.04f, hex("#3D6FFF"), Black), hex("#3B6BF5"));
}

TEST(Luminance, MatchesTheRelativeLuminanceScale) {
  EXPECT_DOUBLE_EQ(luminance(White), 1.0);
  EXPECT_DOUBLE_EQ(luminance(Black), 0.0);
  // Below the knee the curve is linear, above it the 2.4 power.
  EXPECT_DOUBLE_EQ(linear(10), 10.0 / 255.0 / 12.92);
  // The sRGB knee falls between 10 and 11, so 11 already comes from the power branch.
  EXPECT_NEAR(linear(11), 0.0033465, 1e-7);
  EXPECT_NEAR(linear(128), 0.2158605, 1e-7);
  // Alpha does not count.
  EXPECT_DOUBLE_EQ(luminance(withAlpha(White, 0)), 1.0);
}

TEST(Contrast, SpansOneToTwentyOneAndIsSymmetric) {
  // 21 is (1 + 0.05) / (0 + 0.05), the largest possible ratio; equal colours give the smallest, 1.
  EXPECT_DOUBLE_EQ(contrast(White, Black), 21.0);
  EXPECT_DOUBLE_EQ(contrast(Black, White), 21.0);
  EXPECT_DOUBLE_EQ(contrast(hex("#3D6FFF"), hex("#3D6FFF")), 1.0);
  EXPECT_NEAR(contrast(White, hex("#767676")), 4.54, 0.01);
}

TEST(EnsureContrast, LeavesReadableColoursAlone) {
  const Color translucent{0x20, 0x20, 0x20, 100};
  // A colour that already reads is returned as it is, alpha included, although mix would force
  // 255.
  EXPECT_EQ(ensureContrast(false, translucent, White), translucent);
  EXPECT_EQ(ensureContrast(true, hex("#EDEDED"), hex("#08080A")), hex("#EDEDED"));
}

TEST(EnsureContrast, StepsTowardWhiteInDarkModeAndBlackInLightMode) {
  const Color bg = hex("#282828");
  const Color fg = hex("#555555");
  Color expected = fg;
  while (contrast(expected, bg) < 4.5) expected = mix(0.05f, expected, White);
  const Color got = ensureContrast(true, fg, bg);
  EXPECT_EQ(got, expected);
  EXPECT_GE(contrast(got, bg), 4.5);
  EXPECT_GT(luminance(got), luminance(fg));

  const Color lightGot = ensureContrast(false, hex("#A0A0A0"), White);
  EXPECT_GE(contrast(lightGot, White), 4.5);
  EXPECT_LT(luminance(lightGot), luminance(hex("#A0A0A0")));
}

TEST(EnsureContrast, GivesUpAfterTwelveSteps) {
  // White on white needs far more than twelve 5 % steps toward black.
  Color twelve = White;
  // Twelve steps is the cap; the last step comes back even though it still reads below 4.5.
  for (int i = 0; i < 12; ++i) twelve = mix(0.05f, twelve, Black);
  const Color got = ensureContrast(false, White, White);
  EXPECT_EQ(got, twelve);
  EXPECT_LT(contrast(got, White), 4.5);
}

TEST(ReadableOn, PrefersWhiteWhenItReads) {
  struct Case {
    const char* bg;
    Color want;
  };
  // #767676 and #777777 straddle the point where white stops reaching 4.5.
  for (const Case& c : {Case{"#000000", White}, Case{"#345FD8", White}, Case{"#767676", White},
                        Case{"#777777", Black}, Case{"#FF6166", Black}, Case{"#FFFFFF", Black}}) {
    EXPECT_EQ(readableOn(hex(c.bg)), c.want) << c.bg;
  }
}

}  // namespace
}  // namespace quill::theme
