// UTF-8 as the whole program reads it: one strict decoder (no overlong forms,
// no surrogates, nothing above U+10FFFF) and the small operations built on
// it. What a caller does with bytes that do not decode (one U+FFFD per byte,
// one per broken run, an escape) stays the caller's choice.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill::core {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// True for the bytes 10xxxxxx, which never start a character.
constexpr bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length (1 to 4) of the well-formed sequence starting at s[pos], its code
// point stored in `cp`; 0 when none starts there (a continuation byte, an
// invalid lead byte, a sequence cut short, an overlong form, a surrogate or
// a value above U+10FFFF). `pos` must be inside `s`.
std::size_t utf8SequenceAt(std::string_view s, std::size_t pos, char32_t& cp);
std::size_t utf8SequenceAt(std::string_view s, std::size_t pos);

// Decodes the character at `pos` and advances `pos` past it. A byte that
// does not start a well-formed sequence decodes as U+FFFD on its own.
char32_t decodeUtf8(std::string_view s, std::size_t& pos);

bool isValidUtf8(std::string_view s);

// Appends `cp` (at most U+10FFFF) encoded as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// The longest prefix of `s` of at most `maxBytes` bytes that ends on a
// character boundary.
std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes);

}  // namespace quill::core
