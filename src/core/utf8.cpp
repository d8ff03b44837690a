/*
 * Decodes, checks, encodes and cuts UTF-8. utf8SequenceAt checks one sequence and decodes it,
 * returning its length or 0 when the bytes are not valid. The other readers step through text with
 * it, and appendUtf8 does the reverse.
 */
#include "core/utf8.h"

namespace quill::core {

std::size_t utf8SequenceAt(std::string_view s, std::size_t pos, char32_t& cp) {
  // byte(i) does no bounds check. `pos` must be inside `s`, and the later bytes are read only
  // after the length test.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t value;
  // The second byte's range rules out overlong forms, surrogates and values
  // above U+10FFFF before anything is decoded.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 would encode values below U+0080 in two bytes. Lone continuation bytes and F5–FF
  // fall through to the final else.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    value = b0 & 0x0F;
    // The second byte's bounds rule out E0 forms below U+0800 and ED surrogates. F0 limits exclude
    // forms below U+10000, and F4 limits exclude values above U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of `s` is invalid.
  if (s.size() - pos < len) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (!isContinuationByte(static_cast<char>(byte(k)))) return 0;
    // For E2 82 AC, value goes 2, then (2<<6)|2 = 130, then (130<<6)|0x2C = 0x20AC.
    value = (value << 6) | (byte(k) & 0x3F);
  }
  cp = value;
  return len;
}

std::size_t utf8SequenceAt(std::string_view s, std::size_t pos) {
  char32_t ignored;
  return utf8SequenceAt(s, pos, ignored);
}

char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
  char32_t cp;
  const std::size_t len = utf8SequenceAt(s, pos, cp);
  // Advancing one byte on invalid input keeps a decoding loop always moving forward.
  if (len == 0) {
    ++pos;
    return ReplacementCharacter;
  }
  pos += len;
  return cp;
}

// An empty string is valid.
bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8SequenceAt(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Picks the 1- to 4-byte form by the size of `cp`. `cp` is expected to be a code point; anything
  // from 0x10000 up takes four bytes.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && isContinuationByte(s[end])) --end;
  return s.substr(0, end);
}

}  // namespace quill::core
