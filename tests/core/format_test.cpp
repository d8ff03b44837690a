/*
 * Checks the printf-like format function on its verbs (%s, %d, %v, %f, %x, %w, %q), on width and
 * zero padding, on a literal %%, and on the marks left for extra or missing arguments. It then
 * checks how quote escapes control bytes, bytes that are not UTF-8 and characters that cannot be
 * shown. Last, it checks the PathText wrapper, which under %q keeps single backslashes while plain
 * strings have them doubled.
 */
#include "core/format.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(Format, Verbs) {
  struct Case {
    std::string got, want;
  };
  // An Error passed to %w prints as its message alone, as the case below expects.
  Error cause("磁盘已满");
  // An extra argument is appended after the output as %!(EXTRA 2), and a missing one takes the
  // verb's place as %!s(MISSING).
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
  // %q on a plain argument quotes it exactly as quote does, even inside surrounding text.
  EXPECT_EQ(format("名称 %q 无效", "a\"b"), "名称 \"a\\\"b\" 无效");
}

// Paths in messages read as typed: a Windows path keeps single backslashes;
// what would break the quoting or cannot be shown is still escaped.
TEST(Format, PathsQuoteWithoutDoublingBackslashes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {R"(C:\Users\me\x.tar)", R"("C:\Users\me\x.tar")"},
      {R"(\\wsl.localhost\Ubuntu\)", R"("\\wsl.localhost\Ubuntu\")"},
      {R"(D:\WSL\中文 发行版)", R"("D:\WSL\中文 发行版")"},
      {"/home/ann/a\"b", R"("/home/ann/a\"b")"},
      {"D:\\a\tb\xff", R"("D:\a\tb\xff")"},
  };
  for (const auto& c : cases) {
    // Both routes, %q with a PathText and quotePath, must give the same text for every case.
    EXPECT_EQ(format("%q", PathText{c.in}), c.want) << c.in;
    EXPECT_EQ(quotePath(c.in), c.want) << c.in;
  }
  EXPECT_EQ(format("移动失败，安装目录仍为 %q（原目录未被删除）", PathText{R"(D:\WSL\Ubuntu)"}),
            R"(移动失败，安装目录仍为 "D:\WSL\Ubuntu"（原目录未被删除）)");
  // Under %s and %v a PathText prints unquoted and unchanged.
  EXPECT_EQ(format("%s|%v", PathText{R"(C:\x)"}, PathText{R"(C:\y)"}), R"(C:\x|C:\y)");
  // Plain text keeps Go's escaping.
  EXPECT_EQ(format("%q", R"(C:\x)"), R"("C:\\x")");
}

}  // namespace
}  // namespace quill
