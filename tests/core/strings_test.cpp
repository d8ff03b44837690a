/*
 * Checks the Unicode whitespace helpers against the full White_Space set: every such space is
 * trimmed from both ends and counts as blank. Look-alike code points, control bytes, overlong or
 * cut-short encodings and stray continuation bytes are kept as text. It also checks shellQuote,
 * which wraps text in single quotes and escapes nothing else.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::core {
namespace {

// Every code point with the Unicode White_Space property, in UTF-8.
const char* const kSpaces[] = {" ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085",
                               "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                               "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                               "\u2029", "\u202F", "\u205F", "\u3000"};

TEST(UnicodeSpace, EverySpaceTrimsFromBothEndsAndIsBlank) {
  std::string all;
  for (std::string space : kSpaces) {
    // The space inside the name must survive, so only the ends are trimmed.
    EXPECT_EQ(trimUnicodeSpace(space + "名 称" + space), "名 称") << space;
    EXPECT_TRUE(isBlankUnicode(space)) << space;
    all += space;
  }
  EXPECT_EQ(trimUnicodeSpace(all + "x" + all), "x");
  EXPECT_TRUE(isBlankUnicode(all));
  // The empty string counts as blank.
  EXPECT_TRUE(isBlankUnicode(""));
}

TEST(UnicodeSpace, OtherTextIsKept) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"zero-width space", "\u200B"},
      {"Mongolian vowel separator", "\u180E"},
      {"byte-order mark", "\uFEFF"},
      {"ASCII file separator", "\x1C"},
      {"NUL", std::string(1, '\0')},
      {"overlong encoding of a space", "\xC0\xA0"},
      {"no-break space cut short", "\xC2"},
      {"ideographic space cut short", "\xE3\x80"},
      {"lone continuation byte of NEL", "\x85"},
      {"U+3020, ending in the bytes that close U+00A0's", "\u3020"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(isBlankUnicode(c.text)) << c.name;
    // A leading ASCII space and a trailing U+3000 are removed around each case, and the case's own
    // bytes must stay intact.
    EXPECT_EQ(trimUnicodeSpace(" " + c.text + "\u3000"), c.text) << c.name;
  }
}

TEST(ShellQuote, EscapesSingleQuotesOnly) {
  EXPECT_EQ(shellQuote("/etc/wsl.conf"), "'/etc/wsl.conf'");
  // A single quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(shellQuote("$HOME \"x\" \\"), "'$HOME \"x\" \\'");
  EXPECT_EQ(shellQuote(""), "''");
}

}  // namespace
}  // namespace quill::core
