#include "wsl/decode.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_runner.h"

namespace quill::wsl {
namespace {

using std::string_literals::operator""s;

struct DecodeCase {
  const char* name;
  std::string in;
  std::string want;
};

TEST(Decode, ByteLevelRules) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"plain ascii", "Ubuntu\r\n", "Ubuntu\r\n"},
      {"utf16 without bom", "\x55\x00\x62\x00"s, "Ub"},
      {"utf16 with bom", "\xFF\xFE\x55\x00\x62\x00"s, "Ub"},
      {"utf16 chinese", testing::utf16le("运行中"), "运行中"},
      {"utf16 surrogate pair", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"utf16 lone high surrogate", "\x3D\xD8\x41\x00"s,
       "\xEF\xBF\xBD"
       "A"},
      {"utf16 lone low surrogate", "\x00\xDE\x41\x00"s,
       "\xEF\xBF\xBD"
       "A"},
      {"utf16 zero unit kept", testing::utf16le("ABCDEFGHIJ") + "\0\0"s, "ABCDEFGHIJ\0"s},
      // After a UTF-16 BOM the trailing odd byte is dropped.
      {"utf16 bom odd tail", "\xFF\xFE\x41\x00\x42"s, "A"},
      {"utf8 bom kept verbatim", "\xEF\xBB\xBFok\xFF\xFE"s, "ok\xFF\xFE"s},
      {"utf8 chinese", "已停止", "已停止"},
      // Five bytes: odd length is never UTF-16, NULs stay.
      {"odd length with nuls", "a\0b\0c"s, "a\0b\0c"s},
      // Even length, zero bytes mostly at even positions: not the UTF-16 pattern.
      {"even zeros at even positions", "\0a\0b"s, "\0a\0b"s},
      // Even length, valid UTF-8, no zero bytes at all: UTF-8.
      {"even ascii", "abcd", "abcd"},
      // Even length and invalid UTF-8: read as UTF-16 ("\x41\xFF" is U+FF41).
      {"even invalid utf8", "\x41\xFF"s, "\xEF\xBD\x81"},
      // Odd length and invalid: repaired, one replacement per bad run.
      {"odd invalid utf8",
       "a\xFF\xFE"
       "bc"s,
       "a\xEF\xBF\xBD"
       "bc"},
      {"odd truncated sequence", "abc\xE8\xBF", "abc\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.in), c.want) << c.name;
  }
}

TEST(Decode, NinetyPercentOfZerosAtOddPositions) {
  // Ten zero bytes: nine at odd positions passes the UTF-16 test...
  std::string nine = testing::utf16le("abcdefghi");  // 18 bytes, 9 zeros at odd spots
  std::string passes = nine + "\0x"s;                // one zero at an even spot
  EXPECT_EQ(Decode(passes),
            "abcdefghi"
            "\xE7\xA0\x80");  // U+7800 from "\0x"
  // ...eight of ten does not, and valid UTF-8 is then kept as it is.
  std::string eight = testing::utf16le("abcdefgh") + "\0x\0y"s;
  EXPECT_EQ(Decode(eight), eight);
}

}  // namespace
}  // namespace quill::wsl
