/*
 * Checks the icon set, the SVG path parser and FontManager. Every named icon must exist, keep its
 * points inside the kIconGrid square and emit vertices when drawn. The parser must handle absolute
 * and relative commands, implicit linetos and arcs, and reject malformed paths. FontManager must
 * bake missing glyphs on demand in prepareFrame, only into the faces that need them, and report
 * NotFound for missing files while staying usable afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "headless.h"
#include "ui/icons.h"
#include "ui/paint.h"

namespace quill::ui {
namespace {

TEST(Icons, EveryNamedIconParsesAndDraws) {
  const char* wanted[] = {"terminal",   "distros", "install", "backup", "settings", "sliders",
                          "sidebar",    "palette", "wrench",  "globe",  "actions",  "refresh",
                          "plus",       "search",  "play",    "stop",   "more",     "folder",
                          "code",       "star",    "trash",   "power",  "chevron",  "chevron-down",
                          "arrow-left", "edit",    "check",   "copy",   "close",    "load",
                          "info",       "alert",   "moon",    "sun",    "system"};
  for (const char* name : wanted) EXPECT_NE(findIcon(name), nullptr) << name;

  testing::Headless h;  // a context for the draw list's shared data
  ImGui::NewFrame();
  for (std::string_view name : iconNames()) {
    const Icon* icon = findIcon(name);
    ASSERT_NE(icon, nullptr) << name;
    ASSERT_FALSE(icon->paths.empty()) << name;
    for (const IconPath& p : icon->paths)
      for (Vec2 pt : p.points) {
        EXPECT_GE(pt.x, 0) << name;
        EXPECT_LE(pt.x, kIconGrid) << name;
        EXPECT_GE(pt.y, 0) << name;
        EXPECT_LE(pt.y, kIconGrid) << name;
      }
    // Each icon gets a fresh draw list, reset and given a full-screen clip and the font texture,
    // so the vertex count belongs to that icon alone.
    ImDrawList dl(ImGui::GetDrawListSharedData());
    dl._ResetForNewFrame();
    dl.PushClipRectFullScreen();
    dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
    drawIcon(&dl, *icon, {10, 10}, 14, {0, 0, 0, 255});
    EXPECT_GT(dl.VtxBuffer.Size, 0) << name;
  }
  ImGui::EndFrame();
  EXPECT_EQ(findIcon("no-such-icon"), nullptr);
}

TEST(Icons, PathParser) {
  // The path traces (2,2), (22,2), (22,22) and (2,22). z marks the path closed rather than
  // repeating the start, so the last point stays (2,22).
  auto square = parseSvgPath("M2 2h20v20H2z");
  ASSERT_TRUE(square);
  ASSERT_EQ(square->paths.size(), 1u);
  EXPECT_TRUE(square->paths[0].closed);
  EXPECT_EQ(square->paths[0].points.back(), (Vec2{2, 22}));
  // After the m, the extra pairs act as relative linetos: (1,1) to (3,1) to (3,3).
  auto rel = parseSvgPath("m1 1 2 0 0 2");  // implicit relative lineto
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->paths[0].points.back(), (Vec2{3, 3}));
  // Two half-circle arcs of radius 9 around (12,12). Every sampled point must lie within 0.01 of
  // that circle.
  auto circle = parseSvgPath("M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0z");
  ASSERT_TRUE(circle);
  for (Vec2 p : circle->paths[0].points) EXPECT_NEAR(std::hypot(p.x - 12, p.y - 12), 9, 0.01) << p;
  // A path must start with a moveto, every argument must be a number, and an unknown command such
  // as K fails.
  EXPECT_FALSE(parseSvgPath("12 12"));
  EXPECT_FALSE(parseSvgPath("M1 1 L x"));
  EXPECT_FALSE(parseSvgPath("M1 1 K 2 2"));
}

TEST(Fonts, MissingGlyphsAreAddedBetweenFrames) {
  FontFiles files = notoCjkFiles();
  if (access(files.sans.front().path.c_str(), R_OK) != 0)
    GTEST_SKIP() << "Noto Sans CJK is not installed";
  ImGuiContext* ctx = ImGui::CreateContext();
  {
    FontManager fonts(ImGui::GetIO().Fonts);
    FontManager::Options o;
    o.presets = {{12, 400, FontFamily::Sans}, {20, 600, FontFamily::Mono}};
    ASSERT_TRUE(fonts.load(o));
    EXPECT_FALSE(fonts.rebuildPending());
    Face body = fonts.face({13, 400, FontFamily::Sans});
    ASSERT_NE(body.font, nullptr);
    // Sizes are em sizes with the font's natural line height, so 13 x 1.448 gives about 18.8.
    EXPECT_NEAR(body.lineHeight, 13 * 1.448f, 0.2f) << "em sizes, natural line height";
    EXPECT_EQ(body.font->FindGlyphNoFallback(u'发'), nullptr);
    EXPECT_NE(body.font->FindGlyphNoFallback(u'A'), nullptr);

    fonts.require({13, 400, FontFamily::Sans}, "发行版 Ubuntu");
    fonts.require({13, 400, FontFamily::Sans}, "\xF0\x9F\x98\x80");  // beyond 16 bits: never baked
    EXPECT_TRUE(fonts.rebuildPending());
    // prepareFrame bakes the requested glyphs in one rebuild, bumps the generation by one and
    // returns true, which Headless takes as the signal to re-upload the atlas.
    auto before = fonts.generation();
    EXPECT_TRUE(fonts.prepareFrame());
    EXPECT_EQ(fonts.generation(), before + 1);
    body = fonts.face({13, 400, FontFamily::Sans});
    EXPECT_NE(body.font->FindGlyphNoFallback(u'发'), nullptr);
    // Only the font that needed them got them.
    Face small = fonts.face({12, 400, FontFamily::Sans});
    EXPECT_EQ(small.font->FindGlyphNoFallback(u'发'), nullptr);
    EXPECT_FALSE(fonts.prepareFrame()) << "nothing left to add";

    // Registered texts go to every sans font; a size not baked is drawn
    // scaled until the next rebuild adds it.
    fonts.registerText("设置");
    Face big = fonts.face({17, 400, FontFamily::Sans});
    ASSERT_NE(big.font, nullptr);
    EXPECT_TRUE(fonts.prepareFrame());
    EXPECT_NE(fonts.face({12, 400, FontFamily::Sans}).font->FindGlyphNoFallback(u'设'), nullptr);
    EXPECT_NE(fonts.face({17, 400, FontFamily::Sans}).font->FindGlyphNoFallback(u'设'), nullptr);
    EXPECT_EQ(fonts.face({20, 600, FontFamily::Mono}).font->FindGlyphNoFallback(u'设'), nullptr);
  }
  ImGui::DestroyContext(ctx);
}

// load reports NotFound for a missing file and leaves the manager usable, since falling back to
// the builtin font still yields a face.
TEST(Fonts, LoadFailsCleanlyForMissingFiles) {
  ImGuiContext* ctx = ImGui::CreateContext();
  {
    FontManager fonts(ImGui::GetIO().Fonts);
    FontManager::Options o;
    o.files = {{{"/nonexistent/font.ttc"}}, {}, {}, {}};
    auto st = fonts.load(o);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().is(ErrorKind::NotFound)) << st.error().message();
    fonts.useBuiltinFont();
    EXPECT_NE(fonts.face({13}).font, nullptr);
  }
  ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace quill::ui
