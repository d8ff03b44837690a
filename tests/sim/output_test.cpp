// Encoding of wsl.exe's own texts and GUID handling.
#include "wslsim/output.h"
#include "wslsim/state.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace quill::test {
namespace {

TEST(SimOutputTest, Utf16KeepsEveryCharacterAndReplacesBrokenBytes) {
  struct Case {
    std::string utf8;
    std::string back;  // what decoding the UTF-16 gives
  };
  // Invalid bytes and truncated sequences each come back as U+FFFD (EF BF BD); a four-byte
  // character survives as a surrogate pair.
  const Case cases[] = {
      {"Ubuntu", "Ubuntu"},
      {"运行中", "运行中"},
      {"emoji \xF0\x9F\x90\xA7", "emoji \xF0\x9F\x90\xA7"},  // a surrogate pair
      {"bad \xFF end", "bad \xEF\xBF\xBD end"},
      {"cut \xE8\xBF", "cut \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromUtf16le(wslsim::utf16le(c.utf8)), c.back) << c.utf8;
  // UTF-16LE puts the low byte first and adds no byte-order mark, so "Ub" becomes four bytes.
  EXPECT_EQ(wslsim::utf16le("Ub"), std::string("U\0b\0", 4));
}

TEST(SimOutputTest, LineFeedsBecomeCrLfOnce) {
  // A CR already present is kept, so a CRLF is not doubled.
  EXPECT_EQ(wslsim::crlf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
}

TEST(SimOutputTest, GuidsAreNormalisedToBracedLowerCase) {
  std::string g = wslsim::newGuid();
  // newGuid already gives the normalised form, and a second call gives a different value.
  EXPECT_EQ(wslsim::normalizeGuid(g), g);
  EXPECT_EQ(wslsim::normalizeGuid("3F2A0000-1111-4222-8333-ABCDEFABCDEF"),
            "{3f2a0000-1111-4222-8333-abcdefabcdef}");
  // A one-sided brace or a wrong separator makes normalizeGuid return an empty string.
  EXPECT_EQ(wslsim::normalizeGuid("{3f2a0000-1111-4222-8333-abcdefabcdef"), "");
  EXPECT_EQ(wslsim::normalizeGuid("3f2a0000x1111-4222-8333-abcdefabcdef"), "");
  EXPECT_NE(wslsim::newGuid(), g);
}

}  // namespace
}  // namespace quill::test
