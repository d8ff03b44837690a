/*
 * Breaks UTF-8 text into lines, finds its min-content width and cuts it short with an ellipsis,
 * using only the widths that the caller's advance function returns. Character classes (blank,
 * wide, closing, opening) feed breakBetween, which both breakLines and minContentWidth use to
 * decide where a line may break. breakLines handles one newline-separated paragraph at a time. It
 * decodes every glyph with its byte range and advance, then fills lines greedily, going back to
 * the last break opportunity when a glyph overflows.
 */
#include "ui/text_layout.h"

#include <cmath>
#include <limits>

#include "core/utf8.h"

namespace quill::ui {
namespace {

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool isWide(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

bool isClosing(char32_t c) {
  switch (c) {
    case ',':
    case '.':
    case ';':
    case ':':
    case '!':
    case '?':
    case ')':
    case ']':
    case '}':
    case '%':
    case 0x2026:
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF01:
    case 0xFF1F:
    case 0xFF09:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x300B:
    case 0x3009:
    case 0xFF05:
    case 0x201D:
    case 0x2019: return true;
    default: return false;
  }
}

bool isOpening(char32_t c) {
  switch (c) {
    case '(':
    case '[':
    case '{':
    case 0xFF08:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x300A:
    case 0x3008:
    case 0x201C:
    case 0x2018: return true;
    default: return false;
  }
}

// Whether a line may break between `prev` and `next` (neither a blank).
bool breakBetween(char32_t prev, char32_t next) {
  // The punctuation rules win over width: even between two wide characters, no break is allowed
  // before a closing mark or after an opening one.
  if (isClosing(next) || isOpening(prev)) return false;
  return isWide(prev) || isWide(next);
}

// One decoded character: its byte range in the whole text (not the paragraph), its code point and
// its advance.
struct Glyph {
  std::size_t begin, end;
  char32_t c;
  float advance;
};

}  // namespace

std::vector<TextLine> breakLines(std::string_view text, float maxWidth, const AdvanceFn& advance) {
  std::vector<TextLine> lines;
  std::size_t paraStart = 0;
  while (true) {
    std::size_t nl = text.find('\n', paraStart);
    std::string_view para = text.substr(
        paraStart, nl == std::string_view::npos ? std::string_view::npos : nl - paraStart);

    std::vector<Glyph> glyphs;
    for (std::size_t pos = 0; pos < para.size();) {
      std::size_t begin = pos;
      char32_t c = core::decodeUtf8(para, pos);
      glyphs.push_back({paraStart + begin, paraStart + pos, c, advance(c)});
    }

    std::size_t i = 0;
    // An empty paragraph (empty text, a trailing newline or two newlines in a row) still yields
    // one empty line of width 0 at its start offset.
    if (glyphs.empty()) lines.push_back({paraStart, paraStart, 0});
    while (i < glyphs.size()) {
      // Fill one line from glyph i.
      std::size_t lineStart = i;
      float width = 0;
      std::size_t lastBreak = std::string_view::npos;  // glyph index where the next line may start
      float widthAtBreak = 0;
      std::size_t j = i;
      for (; j < glyphs.size(); ++j) {
        const Glyph& g = glyphs[j];
        if (j > lineStart) {
          char32_t prev = glyphs[j - 1].c;
          // Break opportunities are recorded before glyph j, together with the width up to it. A
          // run of blanks records only at its first blank, so the line ends before the blanks.
          if (isBlank(g.c) && !isBlank(prev)) {
            lastBreak = j;  // break before the blank run
            widthAtBreak = width;
          } else if (!isBlank(g.c) && isBlank(prev)) {
            // already recorded at the blank run's start
          } else if (!isBlank(g.c) && breakBetween(prev, g.c)) {
            lastBreak = j;
            widthAtBreak = width;
          }
        }
        // Blanks never overflow, so trailing blanks may hang past maxWidth. The j > lineStart
        // guard puts at least one glyph on every line, even a glyph that alone is wider than
        // maxWidth.
        if (!isBlank(g.c) && width + g.advance > maxWidth && j > lineStart) break;
        width += g.advance;
      }
      std::size_t next;
      float lineWidth;
      // The rest of the paragraph fits, so it becomes its last line, with trailing blanks taken
      // off both the width and the end offset; a remainder of only blanks gives an empty line at
      // its start.
      if (j >= glyphs.size()) {
        next = glyphs.size();
        lineWidth = width;
        // Trailing blanks do not count.
        std::size_t k = glyphs.size();
        while (k > lineStart && isBlank(glyphs[k - 1].c)) lineWidth -= glyphs[--k].advance;
        lines.push_back(
            {glyphs[lineStart].begin, glyphs[k > lineStart ? k - 1 : lineStart].end, lineWidth});
        if (k == lineStart) lines.back().end = glyphs[lineStart].begin;
        break;
      }
      // Example with advances of 10, maxWidth 25 and the text "ab cd": at c the width would be 40,
      // which is over 25, and lastBreak is the blank at index 2 with widthAtBreak 20. The line is
      // therefore "ab" with width 20, and the next line starts at c.
      if (lastBreak != std::string_view::npos && lastBreak > lineStart) {
        next = lastBreak;
        lineWidth = widthAtBreak;
      } else {
        next = j;  // an unbreakable piece wider than the line: cut it here
        lineWidth = width;
      }
      std::size_t k = next;
      while (k > lineStart && isBlank(glyphs[k - 1].c)) lineWidth -= glyphs[--k].advance;
      lines.push_back({glyphs[lineStart].begin,
                       k > lineStart ? glyphs[k - 1].end : glyphs[lineStart].begin, lineWidth});
      while (next < glyphs.size() && isBlank(glyphs[next].c)) ++next;
      i = next;
    }
    if (nl == std::string_view::npos) break;
    paraStart = nl + 1;
  }
  return lines;
}

// Returns the widest run between break opportunities. Blanks and newlines end a run, and so does
// any place where breakBetween allows a break. prev starts as '\n', so the first character is
// never tested as a break. Example: "ab cd" with advances of 10 gives 20.
float minContentWidth(std::string_view text, const AdvanceFn& advance) {
  float widest = 0, piece = 0;
  char32_t prev = '\n';
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = core::decodeUtf8(text, pos);
    if (c == '\n' || isBlank(c)) {
      piece = 0;
    } else {
      if (prev != '\n' && !isBlank(prev) && breakBetween(prev, c)) piece = 0;
      piece += advance(c);
      widest = std::max(widest, piece);
    }
    prev = c;
  }
  return widest;
}

Ellipsized ellipsize(std::string_view text, float maxWidth, const AdvanceFn& advance) {
  float total = 0;
  for (std::size_t pos = 0; pos < text.size();) total += advance(core::decodeUtf8(text, pos));
  // The whole text fits: every byte is kept and no ellipsis is added.
  if (total <= maxWidth) return {text.size(), false, total};
  // Width of the ellipsis glyph that follows the kept bytes.
  const float dots = advance(0x2026);
  float width = 0;
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    float a = advance(core::decodeUtf8(text, pos));
    // The ellipsis width is reserved at every step, so the kept prefix plus the ellipsis stays
    // within maxWidth. When even the first character cannot fit with it, keep stays 0 and the
    // reported width is the ellipsis alone, which may exceed maxWidth.
    if (width + a + dots > maxWidth) break;
    width += a;
    // pos is already past the decoded character, so keep always falls on a character boundary.
    keep = pos;
  }
  // Do not leave a blank right before the ellipsis.
  while (keep > 0 && text[keep - 1] == ' ') {
    --keep;
    // Only ASCII spaces are trimmed, and each one takes off the width of ' '.
    width -= advance(' ');
  }
  return {keep, true, width + dots};
}

}  // namespace quill::ui
