// Text measurement helpers that do not depend on a font library: line
// breaking and end truncation (UTF-8 decoding is core/utf8.h's). Widths come from a caller-supplied
// advance function, so these are tested with made-up metrics.
//
// Line breaking follows what a reader of mixed Chinese and English expects:
// breaks at blanks and between CJK characters, never before closing
// punctuation (，。、）」 and , . ; : ! ? ) ] }) nor after opening punctuation,
// at every "\n", and inside a word only when the word alone is wider than the
// line. Blanks at a break are not drawn.
//
// THREAD-SAFETY: pure functions.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::ui {

using AdvanceFn = std::function<float(char32_t)>;

struct TextLine {
  std::size_t begin = 0;  // byte offsets into the text
  std::size_t end = 0;
  float width = 0;
};

// Lines of `text` no wider than `maxWidth` where breaks allow. A text without
// "\n" and maxWidth = infinity gives one line.
std::vector<TextLine> breakLines(std::string_view text, float maxWidth, const AdvanceFn& advance);

// Width of the widest piece that cannot be broken (the min-content width).
float minContentWidth(std::string_view text, const AdvanceFn& advance);

struct Ellipsized {
  std::size_t keepBytes = 0;  // bytes of the text to keep
  bool ellipsis = false;      // whether "…" follows them
  float width = 0;            // width of the kept part plus the ellipsis
};

// Fits one line of text into maxWidth, ending it with "…" when it does not
// fit whole.
Ellipsized ellipsize(std::string_view text, float maxWidth, const AdvanceFn& advance);

}  // namespace quill::ui
