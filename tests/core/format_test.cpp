#include "core/format.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(Format, Verbs) {
  struct Case {
    std::string got, want;
  };
  Error cause("磁盘已满");
  const Case cases[] = {
      {format("%s 和 %d", "名称", 42), "名称 和 42"},
      {format("%v/%v/%v", true, -7, std::string("x")), "true/-7/x"},
      {format("%.1f GB", 1.25), "1.2 GB"},  // round half to even, as printf
      {format("%.1f", 3.0), "3.0"},
      {format("%.0f%%", 99.6), "100%"},
      {format("%w", cause), "磁盘已满"},
      {format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
      {format("%02d:%02d", 7, 5), "07:05"},
      {format("%x", 255u), "ff"},
      {format("100%% 完成"), "100% 完成"},
      {format("%d", 1, 2), "1%!(EXTRA 2)"},
      {format("%s %s", "a"), "a %!s(MISSING)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, QuoteEscapesLikeGo) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nnl\r", "\"tab\\there\\nnl\\r\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x7f", "\"\\x7f\""},
      {"\xff\xfe", "\"\\xff\\xfe\""},
      {"中文 Ubuntu", "\"中文 Ubuntu\""},
      {"\u0085", "\"\\u0085\""},
      {"\xe4\xb8", "\"\\xe4\\xb8\""},  // truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
  EXPECT_EQ(format("名称 %q 无效", "a\"b"), "名称 \"a\\\"b\" 无效");
}

}  // namespace
}  // namespace quill
