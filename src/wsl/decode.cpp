#include "wsl/decode.h"

#include <cstdint>

#include "core/utf8.h"

namespace quill::wsl {
namespace {

// Each run of bytes that do not form valid sequences becomes one U+FFFD.
std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inBadRun = false;
  for (size_t i = 0; i < s.size();) {
    size_t len = core::utf8SequenceAt(s, i);
    if (len == 0) {
      if (!inBadRun) core::appendUtf8(out, core::ReplacementCharacter);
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
        core::appendUtf8(out,
                         0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      core::appendUtf8(out, core::ReplacementCharacter);
    } else {
      core::appendUtf8(out, u);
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
    if (zeroPattern || !core::isValidUtf8(b)) return decodeUtf16le(b);
  }
  return repairUtf8(b);
}

}  // namespace quill::wsl
