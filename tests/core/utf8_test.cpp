/*
 * Checks the UTF-8 helpers. decodeUtf8 reads one code point and moves a position past it, giving
 * ReplacementCharacter for each byte that starts no well-formed sequence. isValidUtf8 must agree
 * with a decode free of replacements, and appendUtf8 must re-encode valid input byte for byte.
 * utf8SequenceAt gives a sequence's length at a position, and cutAtCharBoundary shortens text to a
 * byte limit without splitting a character.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace quill::core {
namespace {

// What decodeUtf8 reads from each input, character by character.
std::vector<char32_t> decodeAll(std::string_view s) {
  std::vector<char32_t> out;
  // decodeUtf8 moves pos itself, and this loop ends only because each call moves it by at least
  // one byte.
  for (std::size_t pos = 0; pos < s.size();) out.push_back(decodeUtf8(s, pos));
  return out;
}

TEST(Utf8, DecodesWellFormedAndReplacesEachBadByte) {
  constexpr char32_t R = ReplacementCharacter;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<char32_t> want;
  };
  // A bad sequence yields one replacement per byte, not one per sequence: the cut-short three-byte
  // case gives two. After a bad byte, reading starts afresh at the next byte, as in "good after
  // bad".
  const Case cases[] = {
      {"ASCII", "a~\x7F", {U'a', U'~', 0x7F}},
      {"NUL is a character", std::string("a\0b", 3), {U'a', 0, U'b'}},
      {"two bytes", "\xC2\x80\xC3\xA9\xDF\xBF", {0x80, 0xE9, 0x7FF}},
      {"three bytes", "\xE0\xA0\x80\xE4\xB8\xAD\xEF\xBF\xBF", {0x800, 0x4E2D, 0xFFFF}},
      {"four bytes",
       "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       {0x10000, 0x1F600, 0x10FFFF}},
      {"lone continuation byte", "a\x80z", {U'a', R, U'z'}},
      {"two-byte sequence cut short", "\xC3", {R}},
      {"three-byte sequence cut short", "\xE4\xB8", {R, R}},
      {"four-byte sequence cut short", "\xF0\x9F\x98", {R, R, R}},
      {"lead byte before ASCII", "\xE4z", {R, U'z'}},
      {"overlong two bytes", "\xC0\xAF\xC1\xBF", {R, R, R, R}},
      {"overlong three bytes", "\xE0\x9F\xBF", {R, R, R}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"invalid lead bytes", "\xF5\xF8\xFE\xFF", {R, R, R, R}},
      {"good after bad", "\xFF\xE4\xB8\xAD", {R, 0x4E2D}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.want) << c.name;
    // A case is valid exactly when its expected decode holds no replacement; only valid cases are
    // re-encoded and compared.
    const bool valid = std::find(c.want.begin(), c.want.end(), R) == c.want.end();
    EXPECT_EQ(isValidUtf8(c.bytes), valid) << c.name;
    if (valid) {
      std::string again;
      for (char32_t cp : c.want) appendUtf8(again, cp);
      EXPECT_EQ(again, c.bytes) << c.name;
    }
  }
}

TEST(Utf8, SequenceLengthAndCodePointAtAPosition) {
  const std::string s = "a\xE4\xB8\xAD\x80";
  char32_t cp = 0;
  // Position 1 is the lead byte of the three-byte U+4E2D, and cp receives that code point.
  EXPECT_EQ(utf8SequenceAt(s, 1, cp), 3u);
  EXPECT_EQ(cp, char32_t{0x4E2D});
  // Zero marks a position that does not start a complete sequence.
  EXPECT_EQ(utf8SequenceAt(s, 2), 0u);  // inside a character
  EXPECT_EQ(utf8SequenceAt(s, 4), 0u);  // a stray continuation byte
}

TEST(Utf8, CutsOnlyAtCharacterBoundaries) {
  // The limit counts bytes: "ab" plus the three-byte 中 needs 5, so a limit of 4 cuts back to "ab".
  EXPECT_EQ(cutAtCharBoundary("ab中文", 4), "ab");
  EXPECT_EQ(cutAtCharBoundary("ab中文", 5), "ab中");
  EXPECT_EQ(cutAtCharBoundary("ab中文", 0), "");
  EXPECT_EQ(cutAtCharBoundary("abc", 10), "abc");
  // The four-byte character after "a" needs 5 bytes in all, so a limit of 4 keeps only "a".
  EXPECT_EQ(cutAtCharBoundary("a\xF0\x9F\x98\x80", 4), "a");
}

}  // namespace
}  // namespace quill::core
