// Which font files the interface draws with: per family and weight class, a
// chain of faces asked in order for each glyph, so a Latin face can draw the
// Latin text, a CJK face what the Latin face lacks, and a missing file only
// drops its link.
//
// Linux: Noto Sans CJK from Debian's paths. Windows: the fonts folder, with
// Segoe UI (then Arial, Tahoma) for Latin, Microsoft YaHei UI (then YaHei,
// Noto Sans CJK, SimSun) for CJK, Cascadia Mono or Consolas for monospace.
// windowsFontFiles is pure over a listing of that folder, so both systems
// test the choice.
//
// THREAD-SAFETY: pure functions, except systemFontFiles, which reads the
// fonts folder; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::ui {

// One face of a font file: in a collection holding several, the face whose
// family name (typographic, else legacy, in English) is `family` when that is
// set, else the face at `index`. A file with one face is that face.
struct FontFace {
  std::string path;
  std::string family;
  int index = 0;
  bool operator==(const FontFace&) const = default;
};

// The first face of a chain that opens gives the font its line metrics.
// Empty bold chains fall back to the regular ones, an empty mono chain to
// the sans one; the sans chain must hold a face that opens.
struct FontFiles {
  std::vector<FontFace> sans;
  std::vector<FontFace> sansBold;  // weights 600 and above
  std::vector<FontFace> mono;
  std::vector<FontFace> monoBold;
};

// /usr/share/fonts/opentype/noto/NotoSansCJK-{Regular,Bold}.ttc: Noto Sans
// CJK SC and Noto Sans Mono CJK SC, by their index in Debian's collections.
FontFiles notoCjkFiles();

// The chains over the fonts folder `dir` that holds the files `names` (file
// names, matched ignoring letter case); paths are `dir` + '\' + the name as
// listed. Files not listed are left out.
FontFiles windowsFontFiles(std::string_view dir, std::span<const std::string> names);

// This system's chains: notoCjkFiles on Linux, windowsFontFiles over the
// Windows fonts folder.
FontFiles systemFontFiles();

}  // namespace quill::ui
