// The font manager: bakes the interface's fonts (the system's, chosen in
// font_chain.h: Noto Sans CJK on Linux, Segoe UI with Microsoft YaHei UI on
// Windows) into the Dear ImGui font atlas at the sizes and weights the widget
// kit uses, and keeps the atlas small by baking only the glyphs that are
// needed:
//
// - Latin and common punctuation for every font;
// - every character of the texts registered with registerText (the
//   message catalogue's own texts, registered by the application) for every
//   sans-serif font;
// - optionally the common simplified-Chinese set for the body size only;
// - any other glyph that text drawn this frame needs (distribution names, file
//   contents, command output): require() notes it, and prepareFrame() rebuilds
//   the atlas between frames, so the glyph shows from the next frame on.
//
// A size or weight that is asked for but not baked is drawn scaled from the
// nearest baked font until the next rebuild adds it. Font files are mapped
// read-only, not copied, so only the parts of the 20 MB collections that are
// used count towards memory (ImGui would otherwise keep a copy per font).
// Sizes are em sizes in device-independent pixels; setScale() sets the device
// pixels per dp the atlas is baked for.
//
// Each glyph comes from the first face of its family and weight's chain that
// has it; the faces are merged into one ImGui font, whose line metrics are
// the first contributing face's.
//
// Weights: 600 and above use the bold chain, everything else the regular one
// (the collections have no medium weight).
//
// Limits: code points above U+FFFF are not baked (ImGui 1.86 keeps 16-bit
// glyph indices) and draw as the fallback glyph.
//
// THREAD-SAFETY: UI thread only. prepareFrame() must run outside
// ImGui::NewFrame()/Render() (the atlas is locked during a frame).
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "ui/font_chain.h"

struct ImFont;
struct ImFontAtlas;

namespace quill::ui {

enum class FontFamily : std::uint8_t { Sans, Mono };

struct FontSpec {
  float size = 13;  // em size, dp
  int weight = 400;
  FontFamily family = FontFamily::Sans;
  bool operator==(const FontSpec&) const = default;
};

// What a caller needs to draw and measure with a font.
struct Face {
  ImFont* font = nullptr;
  float pixelSize = 0;   // size to draw the ImFont at, device pixels
  float lineHeight = 0;  // natural line height, dp
  float dpPerPixel = 1;  // converts ImFont metrics to dp
};

class FontManager {
 public:
  struct Options {
    FontFiles files = systemFontFiles();
    bool commonCjkForBody = false;
    FontSpec body{13, 400, FontFamily::Sans};
    std::vector<FontSpec> presets;  // baked from the start
  };

  explicit FontManager(ImFontAtlas* atlas);
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // Maps the font files and bakes the presets. Faces that do not open are
  // left out of their chain; fails (and nothing changes) when no sans face
  // opens.
  [[nodiscard]] Status load(Options options);
  // Uses Dear ImGui's built-in bitmap font for everything (tests, or when no
  // font file is available). Sizes then scale that one font.
  void useBuiltinFont();

  void registerText(std::string_view text);
  void setScale(float devicePixelsPerDp);
  float scale() const;

  // The face for `spec`. Asks for a rebuild when that size and weight are not baked yet.
  Face face(const FontSpec& spec);
  // Notes glyphs of `text` that `spec`'s font has in its file but not in the
  // atlas yet.
  void require(const FontSpec& spec, std::string_view text);

  bool rebuildPending() const;
  // Rebuilds the atlas if needed. True when it was rebuilt, so the renderer
  // must upload the atlas texture again.
  bool prepareFrame();
  std::uint64_t generation() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill::ui
