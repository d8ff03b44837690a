#include "wsl/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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
      {"utf16 chinese", testing::utf16le("运行中\r\n"), "运行中\r\n"},
      // Without a single zero byte nothing says UTF-16: the bytes are UTF-8
      // (D0 8F is U+040F), repaired.
      {"utf16 without zero bytes", testing::utf16le("运行中"),
       "\xD0\x8F"
       "L\xEF\xBF\xBD-N"},
      {"utf16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"utf16 lone high surrogate", "\xFF\xFE\x3D\xD8\x41\x00"s,
       "\xEF\xBF\xBD"
       "A"},
      {"utf16 lone low surrogate", "\xFF\xFE\x00\xDE\x41\x00"s,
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
      // Even length and invalid UTF-8 is no evidence of UTF-16: repaired.
      {"even invalid utf8", "\x41\xFF"s, "A\xEF\xBF\xBD"},
      {"latin1 even length", "caf\xE9s\xE9"s,
       "caf\xEF\xBF\xBD"
       "s\xEF\xBF\xBD"},
      {"utf16be with bom", "\xFE\xFF\x00\x55\x00\x62"s, "Ub"},
      {"utf8 bom dropped", "\xEF\xBB\xBF[boot]\n"s, "[boot]\n"},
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

TEST(DetectEncoding, Utf16OnlyOnEvidence) {
  const std::pair<std::string, Encoding> cases[] = {
      {"", Encoding::Utf8},
      {"\xEF\xBB\xBF[boot]"s, Encoding::Utf8Bom},
      {"\xFF\xFE[\0"s, Encoding::Utf16leBom},
      {"\xFE\xFF\0["s, Encoding::Utf16beBom},
      {testing::utf16le("[boot]\r\n"), Encoding::Utf16le},
      {testing::utf16le("运行中\r\n"), Encoding::Utf16le},
      {"caf\xE9s\xE9"s, Encoding::Utf8},  // Latin-1, even length
      {"\xE9t\xE9"s, Encoding::Utf8},     // Latin-1, odd length
      {"abcd", Encoding::Utf8},
      {"\xE8\xBF\x90\xE8\xA1\x8C"s, Encoding::Utf8},  // 运行 in UTF-8
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(DetectEncoding(in), want) << ::testing::PrintToString(in);
  }
}

TEST(DecodeFileText, KeepsEveryByteOfUtf8AndEveryCharacterOfTheRest) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"plain", "[boot]\r\nsystemd=true\r\n", "[boot]\r\nsystemd=true\r\n"},
      {"utf8 bom kept", "\xEF\xBB\xBF[boot]\n"s, "\xEF\xBB\xBF[boot]\n"s},
      {"utf8 chinese", "# 注释\n", "# 注释\n"},
      {"latin1 even length", "caf\xE9s\xE9"s, "caf\u00E9s\u00E9"},
      {"latin1 after a bom", "\xEF\xBB\xBF# caf\xE9\n"s, "\xEF\xBB\xBF# caf\u00E9\n"s},
      {"utf8 and latin1 mixed", "\xC3\xA9\xE9"s, "\u00E9\u00E9"},
      {"c1 byte", "\x80"s, "\u0080"},
      {"utf16le with bom", "\xFF\xFE"s + testing::utf16le("a=1\n"), "a=1\n"},
      {"utf16le without bom", testing::utf16le("[boot]\r\n"), "[boot]\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeFileText(c.in), c.want) << c.name;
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
