#include "ui/font_chain.h"

#include <algorithm>
#include <optional>

#include "core/strings.h"

namespace quill::ui {
namespace {

// A file of the Windows chains and the face wanted from it.
struct Candidate {
  std::string_view file;
  std::string_view family;  // for collections
};

// Latin first: the CJK faces' Latin letters are wider and set differently.
constexpr Candidate LatinRegular[] = {{"segoeui.ttf"}, {"arial.ttf"}, {"tahoma.ttf"}};
constexpr Candidate LatinBold[] = {
    {"seguisb.ttf"}, {"segoeuib.ttf"}, {"arialbd.ttf"}, {"tahomabd.ttf"}};
constexpr Candidate CjkRegular[] = {
    {"msyh.ttc", "Microsoft YaHei UI"},
    {"msyh.ttc", "Microsoft YaHei"},
    {"msyh.ttf"},  // Windows 7
    {"NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"},
    {"simsun.ttc", "SimSun"},
};
constexpr Candidate CjkBold[] = {
    {"msyhbd.ttc", "Microsoft YaHei UI"},
    {"msyhbd.ttc", "Microsoft YaHei"},
    {"msyhbd.ttf"},
    {"NotoSansCJK-Bold.ttc", "Noto Sans CJK SC"},
};
constexpr Candidate MonoRegular[] = {
    {"CascadiaMono.ttf"},
    {"consola.ttf"},
    {"NotoSansCJK-Regular.ttc", "Noto Sans Mono CJK SC"},
    {"cour.ttf"},
};
constexpr Candidate MonoBold[] = {
    {"consolab.ttf"},
    {"NotoSansCJK-Bold.ttc", "Noto Sans Mono CJK SC"},
    {"courbd.ttf"},
};

// A face already in the chain has had its turn.
void append(std::vector<FontFace>& chain, const std::vector<FontFace>& more) {
  for (const FontFace& f : more)
    if (std::find(chain.begin(), chain.end(), f) == chain.end()) chain.push_back(f);
}

class Folder {
 public:
  Folder(std::string_view dir, std::span<const std::string> names) : dir_(dir), names_(names) {}

  // Appends the listed candidates to `chain`.
  template <std::size_t N>
  void add(std::vector<FontFace>& chain, const Candidate (&candidates)[N]) const {
    for (const Candidate& c : candidates)
      if (auto name = find(c.file)) append(chain, {{dir_ + "\\" + *name, std::string(c.family)}});
  }

 private:
  std::optional<std::string> find(std::string_view file) const {
    const std::string want = core::toLowerAscii(file);
    for (const std::string& n : names_)
      if (core::toLowerAscii(n) == want) return n;
    return std::nullopt;
  }

  std::string dir_;
  std::span<const std::string> names_;
};

}  // namespace

FontFiles notoCjkFiles() {
  // Noto Sans CJK SC and Noto Sans Mono CJK SC in Debian's collections.
  const std::string regular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  const std::string bold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
  return {{{regular, "", 2}}, {{bold, "", 2}}, {{regular, "", 7}}, {{bold, "", 7}}};
}

FontFiles windowsFontFiles(std::string_view dir, std::span<const std::string> names) {
  const Folder folder(dir, names);
  FontFiles f;
  folder.add(f.sans, LatinRegular);
  folder.add(f.sans, CjkRegular);
  // A bold chain ends with the regular one, so a glyph that no bold face has
  // is still drawn, only lighter.
  folder.add(f.sansBold, LatinBold);
  folder.add(f.sansBold, CjkBold);
  append(f.sansBold, f.sans);
  // A monospace face lacks CJK and some symbols: the sans faces follow it.
  folder.add(f.mono, MonoRegular);
  append(f.mono, f.sans);
  // Bold monospace, then regular monospace before any proportional face.
  folder.add(f.monoBold, MonoBold);
  folder.add(f.monoBold, MonoRegular);
  folder.add(f.monoBold, CjkBold);
  append(f.monoBold, f.mono);
  return f;
}

}  // namespace quill::ui
