// The font chains: which Windows files are chosen from a folder listing, and
// how a chain of real faces merges into one font (Debian's Noto Sans CJK and
// DejaVu Sans; those cases skip where the fonts are missing).
#include "ui/font_chain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "ui/fonts.h"

namespace quill::ui {
namespace {

// What a chain holds, as "file[family]" without the folder.
std::vector<std::string> names(const std::vector<FontFace>& chain) {
  std::vector<std::string> out;
  for (const FontFace& f : chain) {
    std::string n = f.path.substr(f.path.rfind('\\') + 1);
    if (!f.family.empty()) n += "[" + f.family + "]";
    out.push_back(n);
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(WindowsFontFiles, AFullWindowsFolder) {
  // As Windows 11 lists it, in its own letter case, with unrelated files.
  const std::vector<std::string> listing = {
      "arial.ttf",   "arialbd.ttf", "CascadiaMono.ttf", "consola.ttf", "consolab.ttf",
      "msyh.ttc",    "msyhbd.ttc",  "msyhl.ttc",        "segoeui.ttf", "segoeuib.ttf",
      "SEGUISB.TTF", "simsun.ttc",  "tahoma.ttf",       "desktop.ini", "times.ttf"};
  const FontFiles f = windowsFontFiles("C:\\Windows\\Fonts", listing);
  ASSERT_FALSE(f.sans.empty());
  EXPECT_EQ(f.sans.front().path, "C:\\Windows\\Fonts\\segoeui.ttf");
  EXPECT_EQ(names(f.sans),
            (Names{"segoeui.ttf", "arial.ttf", "tahoma.ttf", "msyh.ttc[Microsoft YaHei UI]",
                   "msyh.ttc[Microsoft YaHei]", "simsun.ttc[SimSun]"}));
  // Semibold first, in the case it is listed in; then the regular chain.
  EXPECT_EQ(
      names(f.sansBold),
      (Names{"SEGUISB.TTF", "segoeuib.ttf", "arialbd.ttf", "msyhbd.ttc[Microsoft YaHei UI]",
             "msyhbd.ttc[Microsoft YaHei]", "segoeui.ttf", "arial.ttf", "tahoma.ttf",
             "msyh.ttc[Microsoft YaHei UI]", "msyh.ttc[Microsoft YaHei]", "simsun.ttc[SimSun]"}));
  EXPECT_EQ(names(f.mono), (Names{"CascadiaMono.ttf", "consola.ttf", "segoeui.ttf", "arial.ttf",
                                  "tahoma.ttf", "msyh.ttc[Microsoft YaHei UI]",
                                  "msyh.ttc[Microsoft YaHei]", "simsun.ttc[SimSun]"}));
  // Bold monospace, then regular monospace before any proportional face.
  ASSERT_GE(f.monoBold.size(), 4u);
  EXPECT_EQ(names(f.monoBold)[0], "consolab.ttf");
  EXPECT_EQ(names(f.monoBold)[1], "CascadiaMono.ttf");
  EXPECT_EQ(names(f.monoBold)[2], "consola.ttf");
  EXPECT_EQ(names(f.monoBold)[3], "msyhbd.ttc[Microsoft YaHei UI]");
}

TEST(WindowsFontFiles, OnlyNotoAsUnderWine) {
  const std::vector<std::string> listing = {"NotoSansCJK-Regular.ttc", "NotoSansCJK-Bold.ttc"};
  const FontFiles f = windowsFontFiles("C:\\windows\\Fonts", listing);
  EXPECT_EQ(names(f.sans), (Names{"NotoSansCJK-Regular.ttc[Noto Sans CJK SC]"}));
  EXPECT_EQ(names(f.sansBold), (Names{"NotoSansCJK-Bold.ttc[Noto Sans CJK SC]",
                                      "NotoSansCJK-Regular.ttc[Noto Sans CJK SC]"}));
  EXPECT_EQ(names(f.mono), (Names{"NotoSansCJK-Regular.ttc[Noto Sans Mono CJK SC]",
                                  "NotoSansCJK-Regular.ttc[Noto Sans CJK SC]"}));
  EXPECT_EQ(names(f.monoBold), (Names{"NotoSansCJK-Bold.ttc[Noto Sans Mono CJK SC]",
                                      "NotoSansCJK-Regular.ttc[Noto Sans Mono CJK SC]",
                                      "NotoSansCJK-Bold.ttc[Noto Sans CJK SC]",
                                      "NotoSansCJK-Regular.ttc[Noto Sans CJK SC]"}));

  const FontFiles none = windowsFontFiles("C:\\windows\\Fonts", std::vector<std::string>{});
  EXPECT_TRUE(none.sans.empty() && none.sansBold.empty() && none.mono.empty() &&
              none.monoBold.empty());
}

// Real files: Linux paths, through drive Z: under wine.
#ifdef _WIN32
const std::string Root = "Z:";
#else
const std::string Root;
#endif
const std::string Noto = Root + "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string DejaVu = Root + "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(Noto.c_str(), R_OK) != 0 || access(DejaVu.c_str(), R_OK) != 0)
      GTEST_SKIP() << "Noto Sans CJK or DejaVu Sans is not installed";
    ctx_ = ImGui::CreateContext();
  }
  void TearDown() override {
    if (ctx_) ImGui::DestroyContext(ctx_);
  }

  // The 13 dp body font of a manager whose sans chain is `sans`, with the
  // glyphs of `text` baked.
  static float advance(FontManager& fonts, ImWchar c) {
    const ImFontGlyph* g = fonts.face({13}).font->FindGlyphNoFallback(c);
    return g ? g->AdvanceX : -1;
  }
  static Status load(FontManager& fonts, std::vector<FontFace> sans) {
    FontManager::Options o;
    o.files = {std::move(sans), {}, {}, {}};
    QUILL_TRY(fonts.load(o));
    fonts.require({13}, "A发");
    fonts.prepareFrame();
    return ok();
  }

  ImGuiContext* ctx_ = nullptr;
};

TEST_F(FontChainTest, EachGlyphFromTheFirstFaceThatHasItAtItsOwnEmSize) {
  FontManager merged(ImGui::GetIO().Fonts);
  ASSERT_TRUE(load(merged, {{DejaVu}, {Noto, "Noto Sans CJK SC"}}));
  const float mergedLatin = advance(merged, u'A'), mergedCjk = advance(merged, u'发');
  // DejaVu's natural line height (1.164 em), not Noto's (1.448 em).
  EXPECT_NEAR(merged.face({13}).lineHeight, 13 * 1.164f, 0.2f);

  FontManager notoOnly(ImGui::GetIO().Fonts);
  ASSERT_TRUE(load(notoOnly, {{Noto, "Noto Sans CJK SC"}}));
  EXPECT_GT(mergedLatin, 0);
  EXPECT_NE(mergedLatin, advance(notoOnly, u'A')) << "Latin from DejaVu, not Noto";
  EXPECT_NEAR(mergedCjk, advance(notoOnly, u'发'), 0.5f) << "CJK from Noto, at the same em size";
  EXPECT_NEAR(mergedCjk, 13, 1.f) << "a CJK glyph is about one em wide";
}

TEST_F(FontChainTest, FacesAreFoundByFamilyAndMissingOnesLeftOut) {
  FontManager fonts(ImGui::GetIO().Fonts);
  ASSERT_TRUE(load(fonts, {{Root + "/nonexistent/font.ttf"},
                           {Noto, "No Such Family"},
                           {Noto, "Noto Sans Mono CJK SC"}}));
  // The monospace face's Latin letters are half an em.
  EXPECT_NEAR(advance(fonts, u'A'), 6.5f, 0.5f);
  EXPECT_NE(advance(fonts, u'发'), -1);

  FontManager none(ImGui::GetIO().Fonts);
  auto st = load(none, {{Noto, "No Such Family"}});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::NotFound)) << st.error().message();
}

}  // namespace
}  // namespace quill::ui
