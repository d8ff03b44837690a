#include "wsl/decode.h"

#include <cstdint>

namespace quill::wsl {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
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

// Length of the valid UTF-8 sequence at s[i], or 0 when none starts there.
// Overlong forms, surrogates and values above U+10FFFF are invalid.
size_t validSequenceAt(std::string_view s, size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = validSequenceAt(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Each run of bytes that do not form valid sequences becomes one U+FFFD.
std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inBadRun = false;
  for (size_t i = 0; i < s.size();) {
    size_t len = validSequenceAt(s, i);
    if (len == 0) {
      if (!inBadRun) appendUtf8(out, kReplacement);
      inBadRun = true;
      ++i;
      continue;
    }
    inBadRun = false;
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string decodeUtf16le(std::string_view b) {
  size_t units = b.size() / 2;
  auto unitAt = [&](size_t k) -> char16_t {
    return static_cast<char16_t>(static_cast<unsigned char>(b[2 * k]) |
                                 (static_cast<unsigned char>(b[2 * k + 1]) << 8));
  };
  std::string out;
  out.reserve(b.size());
  for (size_t k = 0; k < units; ++k) {
    char16_t u = unitAt(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      char16_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace

std::string Decode(std::string_view b) {
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") return std::string(b.substr(3));
  if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE") return decodeUtf16le(b.substr(2));

  uint64_t zeros = 0, oddZeros = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] == '\0') {
      ++zeros;
      if (i % 2 == 1) ++oddZeros;
    }
  }
  if (b.size() % 2 == 0) {
    // ASCII text in UTF-16LE has its zero bytes at the odd positions; text
    // that is not valid UTF-8 at all is far more likely UTF-16 than garbage.
    bool zeroPattern = zeros > 0 && oddZeros * 10 >= zeros * 9;
    if (zeroPattern || !validUtf8(b)) return decodeUtf16le(b);
  }
  return repairUtf8(b);
}

}  // namespace quill::wsl
