#include "theme/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers.h"

namespace quill::theme {
namespace {

Color hex(std::string_view text) { return parseColor(text).value(); }

std::string show(Color c) { return formatColor(c) + "/" + std::to_string(c.A); }

#define EXPECT_COLOR(actual, text) EXPECT_EQ(show(actual), show(hex(text)))

TEST(TokensWorkedExample, LightBaseTheme) {
  const designTokens p = tokensFor(false, Light);
  EXPECT_FALSE(p.Dark);
  // #3D6FFF reads at 4.47 on white, so it is darkened; twice is enough for 4.6.
  const Color once = mix(0.04f, hex("#3D6FFF"), Black);
  EXPECT_LT(contrast(White, once), 4.6);
  EXPECT_COLOR(mix(0.04f, once, Black), "#3967EB");
  EXPECT_COLOR(p.Accent, "#3967EB");
  EXPECT_COLOR(p.AccentFill, "#345FD8");
  EXPECT_EQ(p.OnAccent, White);
  EXPECT_COLOR(p.Success, "#217A52");
  EXPECT_COLOR(p.Border, "#DCDCDA");
  EXPECT_EQ(p.ModalBackdrop, (Color{24, 26, 44, 71}));
  EXPECT_EQ(p.CardShadow, (Color{0, 0, 0, 15}));
  EXPECT_COLOR(p.Panel, "#FFFFFF");
}

TEST(TokensWorkedExample, DarkBaseTheme) {
  const designTokens p = tokensFor(true, Dark);
  EXPECT_TRUE(p.Dark);
  EXPECT_COLOR(p.Panel, "#161619");  // surface already lighter than the page: no lift
  EXPECT_COLOR(p.AccentFill, "#476EC7");
  EXPECT_EQ(p.OnDanger, Black);
  EXPECT_COLOR(p.Border, "#1F1F21");
  EXPECT_COLOR(p.Accent, "#5A8CFF");  // accents never change in dark mode
  EXPECT_EQ(p.IdleDot, p.Muted);      // already dimmer than the running dot
  EXPECT_EQ(p.ModalBackdrop, (Color{0, 0, 0, 122}));
  EXPECT_EQ(p.CardShadow, (Color{0, 0, 0, 61}));
}

TEST(TokensMode, BaseThemesFixTheirOwnModeOthersFollowTheFlag) {
  EXPECT_EQ(tokensFor(false, Dark), tokensFor(true, Dark));
  EXPECT_EQ(tokensFor(true, Light), tokensFor(false, Light));
  EXPECT_TRUE(tokensFor(true, Themes[2]).Dark);
  EXPECT_FALSE(tokensFor(false, Themes[2]).Dark);
}

TEST(TokensPanel, DarkSurfaceNoLighterThanPageIsLifted) {
  // Catppuccin's surface is darker than its page: the panel moves toward Raise.
  const Theme& mocha = Themes[1];
  ASSERT_EQ(mocha.ID, "catppuccin-mocha");
  EXPECT_COLOR(tokensFor(true, mocha).Panel, "#272738");

  // When Raise cannot lift it either, the page is brightened a little instead.
  Theme flat = Themes[0];
  flat.Page = flat.Surface = flat.Raise = "#202020";
  EXPECT_EQ(tokensFor(true, flat).Panel, mix(0.04f, hex("#202020"), White));

  // Light mode never lifts.
  EXPECT_COLOR(tokensFor(false, mocha).Panel, "#181825");
}

TEST(TokensLines, BorderDerivedForClassicsTextDerivedForBases) {
  const Theme& nord = Themes[2];
  const designTokens n = tokensFor(true, nord);
  EXPECT_EQ(n.Line2, mix(0.56f, hex(nord.Page), hex(nord.Border)));
  EXPECT_EQ(n.Line4, mix(0.20f, hex(nord.Border), hex(nord.Text)));

  const designTokens d = tokensFor(true, Dark);
  EXPECT_EQ(d.Line2, mix(0.10f, hex(Dark.Page), hex(Dark.Text)));
  const designTokens l = tokensFor(false, Light);
  EXPECT_EQ(l.Line2, mix(0.09f, hex(Light.Page), hex(Light.Text)));

  // The same classic theme without its border switches to the text-derived lines.
  Theme borderless = nord;
  borderless.Border = "";
  EXPECT_EQ(tokensFor(true, borderless).Line2, mix(0.10f, hex(nord.Page), hex(nord.Text)));
}

TEST(TokensAccent, LightModeDarkensOnlyNearlyReadableAccents) {
  Theme t = Themes[0];  // a theme without a fixed mode, used in light mode
  // Already at 4.6 on white: kept.
  t.Accent = "#1F4FCF";
  ASSERT_GE(contrast(White, hex(t.Accent)), 4.6);
  EXPECT_COLOR(tokensFor(false, t).Accent, "#1F4FCF");
  // Below 3.2 (a light yellow): kept as the theme's identity colour.
  t.Accent = "#F5A524";
  ASSERT_LT(contrast(White, hex(t.Accent)), 3.2);
  EXPECT_COLOR(tokensFor(false, t).Accent, "#F5A524");
  // Between: darkened, at most six steps.
  t.Accent = "#4A7BFF";
  const double before = contrast(White, hex(t.Accent));
  ASSERT_GE(before, 3.2);
  ASSERT_LT(before, 4.6);
  Color six = hex(t.Accent);
  for (int i = 0; i < 6 && contrast(White, six) < 4.6; ++i) six = mix(0.04f, six, Black);
  EXPECT_EQ(tokensFor(false, t).Accent, six);
}

TEST(TokensInput, UnparsableColoursFallBackToTheBaseOfTheMode) {
  Theme t = Themes[0];
  t.Page = "oops";
  t.Border = "#12";
  const designTokens p = tokensFor(true, t);
  EXPECT_COLOR(p.Canvas, "#08080A");
  EXPECT_EQ(p.Line2, mix(0.10f, hex("#08080A"), hex(t.Text)));

  t = Themes[0];
  t.Text = "";
  EXPECT_COLOR(tokensFor(false, t).Text, "#1B1C20");
}

TEST(ModalBackgrounds, TranslucentCanvasPanelAndSidebar) {
  const designTokens d = tokensFor(true, Dark);
  EXPECT_EQ(modalGlassBg(d), withAlpha(d.Canvas, 219));
  EXPECT_EQ(modalSidebarBg(d), withAlpha(d.Sidebar, 224));
  const designTokens l = tokensFor(false, Light);
  EXPECT_EQ(modalGlassBg(l), withAlpha(l.Panel, 230));
  EXPECT_EQ(modalSidebarBg(l), withAlpha(l.Sidebar, 235));
  EXPECT_EQ(formatColor(modalSidebarBg(l)), "#FBFBFA");
}

// Every built-in theme, in the mode its appearance gives.
class BuiltInTheme : public ::testing::TestWithParam<Theme> {
 protected:
  bool dark() const { return isDarkAppearance(GetParam()); }
  designTokens palette() const { return tokensFor(dark(), GetParam()); }
};

std::vector<Theme> allThemes() {
  std::vector<Theme> all{Dark, Light};
  all.insert(all.end(), Themes.begin(), Themes.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(All, BuiltInTheme, ::testing::ValuesIn(allThemes()),
                         [](const ::testing::TestParamInfo<Theme>& param) {
                           std::string name(param.param.ID);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Body text: the theme's own Text, Text2 (between Text and Muted), and the
// colours the palette pushes to 4.5 itself: Muted (= Text3), Success, Warning
// and Danger. Text4 is a placeholder tint and is exempt.
TEST_P(BuiltInTheme, BodyTextReadsOnPanel) {
  const designTokens p = palette();
  EXPECT_GE(contrast(p.Text, p.Panel), 4.5) << "Text";
  EXPECT_GE(contrast(p.Text2, p.Panel), 4.5) << "Text2";

  const Theme& t = GetParam();
  struct Adjusted {
    const char* name;
    Color token;
    std::string_view raw;
  };
  for (const Adjusted& a :
       {Adjusted{"Muted", p.Muted, t.Muted}, Adjusted{"Success", p.Success, t.Success},
        Adjusted{"Warning", p.Warning, t.Warning}, Adjusted{"Danger", p.Danger, t.Danger}}) {
    // Twelve 5 % steps bound what the palette can do; hold it to 4.5
    // wherever those steps could get there on the panel.
    const bool reachable = contrast(ensureContrast(p.Dark, hex(a.raw), p.Panel), p.Panel) >= 4.5;
    if (reachable) {
      EXPECT_GE(contrast(a.token, p.Panel), 4.5) << a.name;
    }
  }
}

// Dialog cards are opaque (nothing behind shows through) and their text reads.
TEST_P(BuiltInTheme, DialogGlassIsOpaqueAndReadable) {
  const designTokens p = palette();
  const Color card = frostedOverCanvas(p, modalGlassBg(p));
  EXPECT_EQ(card.A, 255);
  EXPECT_GE(contrast(p.Text, card), 4.5);
  EXPECT_GE(contrast(p.Text2, card), 4.5);
  // Light glass over a light page stays light; dark over dark stays dark.
  EXPECT_EQ(luminance(card) > 0.5, luminance(p.Canvas) > 0.5);
}

TEST_P(BuiltInTheme, ForegroundsOnFillsAreReadable) {
  const designTokens p = palette();
  EXPECT_EQ(p.OnAccent, readableOn(p.AccentFill));
  EXPECT_EQ(p.OnDanger, readableOn(p.Danger));
  EXPECT_GE(contrast(p.OnAccent, p.AccentFill), 4.5);
  EXPECT_GE(contrast(p.OnDanger, p.Danger), 4.5);
}

// Non-text marks must be told apart from what they sit on at 3:1: the edge
// of a secondary button on every surface it is placed on, badge and pill
// texts on their fills, and the state dots on their pills, on the sidebar
// rows (resting, hovered, selected) and in the status bar.
TEST_P(BuiltInTheme, NonTextMarksReachThreeToOne) {
  const designTokens p = palette();
  struct Pair {
    const char* name;
    Color mark, background;
  };
  const Pair pairs[] = {
      {"secondary edge / canvas", p.ControlBorder, p.Canvas},
      {"secondary edge / panel", p.ControlBorder, p.Panel},
      {"secondary edge / sidebar", p.ControlBorder, p.Sidebar},
      {"secondary edge / subtle fill", p.ControlBorder, p.SubtleFill},
      {"version badge", p.Text2, p.Line2},
      {"source badge", p.Text2, p.Line1},
      {"muted badge", p.Text3, p.Line1},
      {"scope badge", p.Text3, p.SubtleFill},
      {"accent badge", p.Accent, p.AccentSoft},
      {"running pill", p.Success, p.SuccessSoft},
      {"transition pill", p.Warning, p.WarningSoft},
      {"stopped pill text", p.Text3, p.SubtleFill},
      {"stopped pill dot", p.IdleDot, p.SubtleFill},
      {"status bar ready dot", p.Success, p.Sidebar},
      {"status bar busy dot", p.Accent, p.Sidebar},
      {"status bar error dot", p.Danger, p.Sidebar},
  };
  for (const Pair& pair : pairs) {
    EXPECT_GE(contrast(pair.mark, pair.background), 3.0) << pair.name;
  }
  for (Color row : {p.Sidebar, p.HoverSidebar, p.AccentSoft}) {
    for (Color dot : {p.Success, p.Warning, p.IdleDot}) {
      EXPECT_GE(contrast(dot, row), 3.0) << show(dot) << " on " << show(row);
    }
  }
}

// A running distribution must not look less lit than a stopped one.
TEST_P(BuiltInTheme, RunningDotNeverDimmerThanStopped) {
  const designTokens p = palette();
  EXPECT_GE(contrast(p.Success, p.SuccessSoft), contrast(p.IdleDot, p.SubtleFill)) << "pills";
  for (Color row : {p.Sidebar, p.HoverSidebar, p.AccentSoft}) {
    EXPECT_GE(contrast(p.Success, row), contrast(p.IdleDot, row)) << show(row);
  }
}

TEST_P(BuiltInTheme, AliasesAgreeAndMixedColoursAreOpaque) {
  const designTokens p = palette();
  EXPECT_EQ(p.Dark, dark());
  EXPECT_EQ(p.Surface, p.Panel);
  EXPECT_EQ(p.Text3, p.Muted);
  EXPECT_EQ(p.Hover, p.HoverCanvas);
  EXPECT_EQ(p.Hairline, p.Line1);
  EXPECT_EQ(p.BorderSubtle, p.Line1);
  EXPECT_EQ(p.Border, p.Line2);
  EXPECT_EQ(p.BorderStrong, p.Line3);
  EXPECT_EQ(p.Canvas, hex(GetParam().Page));
  EXPECT_EQ(p.Sidebar, hex(GetParam().Sidebar));
  EXPECT_EQ(p.Inset, hex(GetParam().Raise));
  EXPECT_EQ(p.Selection, hex(GetParam().Selection));
  for (Color c :
       {p.Canvas,        p.Panel,        p.SubtleFill,  p.WellBg,         p.TrackBg,
        p.ControlBg,     p.FieldBg,      p.NavSelected, p.RowSelected,    p.RowSelectedBorder,
        p.HoverSidebar,  p.HoverSurface, p.Pressed,     p.PressedSurface, p.Text2,
        p.Text4,         p.Line1,        p.Line2,       p.Line3,          p.Line4,
        p.Accent,        p.AccentFill,   p.AccentSoft,  p.AccentHover,    p.AccentPressed,
        p.SuccessSoft,   p.WarningSoft,  p.DangerSoft,  p.DangerHover,    p.DangerPressed,
        p.ControlBorder, p.IdleDot}) {
    EXPECT_EQ(c.A, 255) << show(c);
  }
}

}  // namespace
}  // namespace quill::theme
