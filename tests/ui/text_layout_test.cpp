/*
 * Tests line breaking, min-content width and ellipsizing of UTF-8 text under an advance function
 * that sets each character's width; breakLines returns byte ranges, which lines turns back into
 * strings.
 */
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::ui {
namespace {

// Latin letters 1 wide, CJK 2 wide, the ellipsis 1.
float advance(char32_t c) { return c >= 0x2E80 ? 2.f : 1.f; }

std::vector<std::string> lines(std::string_view text, float width) {
  std::vector<std::string> out;
  for (const TextLine& l : breakLines(text, width, advance))
    out.emplace_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

TEST(TextLayout, BreaksLines) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> want;
  };
  // Spaces break lines and are dropped at the break. CJK text may break between any two
  // characters, but the full-width comma never starts a line and pulls the character before it
  // along. A newline forces a break, and empty text gives one empty line.
  std::vector<Case> cases = {
      {"hello world", 100, {"hello world"}},     {"hello world", 8, {"hello", "world"}},
      {"hello   world", 7, {"hello", "world"}},  {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"中文文本换行", 6, {"中文文", "本换行"}}, {"安装完成，重启", 8, {"安装完", "成，重启"}},
      {"WSL 发行版", 6, {"WSL 发", "行版"}},     {"WSL 发行版", 5, {"WSL", "发行", "版"}},
      {"one\ntwo", 100, {"one", "two"}},         {"", 10, {""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines(c.text, c.width), c.want) << c.text << " @ " << c.width;
}

TEST(TextLayout, MinContentIsTheWidestPiece) {
  EXPECT_EQ(minContentWidth("a bb cccc", advance), 4);
  EXPECT_EQ(minContentWidth("中文", advance), 2);
}

TEST(TextLayout, Ellipsizes) {
  // keepBytes counts the bytes of the kept prefix. "hello world" in 6 keeps "hello" (5 bytes) plus
  // the 1-wide ellipsis, width 6. "中文名称" in 5 keeps two 3-byte characters (6 bytes, width 4) plus
  // the ellipsis, width 5.
  auto e = ellipsize("hello", 10, advance);
  EXPECT_FALSE(e.ellipsis);
  EXPECT_EQ(e.keepBytes, 5u);
  e = ellipsize("hello world", 6, advance);
  EXPECT_TRUE(e.ellipsis);
  EXPECT_EQ(e.keepBytes, 5u);
  EXPECT_EQ(e.width, 6);
  e = ellipsize("中文名称", 5, advance);
  EXPECT_EQ(e.keepBytes, 6u);
  EXPECT_EQ(e.width, 5);
  e = ellipsize("abc", 0, advance);
  EXPECT_EQ(e.keepBytes, 0u);
}

}  // namespace
}  // namespace quill::ui
