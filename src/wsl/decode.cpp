/*
 * Turns captured wsl.exe output and file bytes into UTF-8 text. DetectEncoding picks the encoding,
 * and decodeIfUtf16 handles the three UTF-16 results the same way for both entry points. Decode
 * and DecodeFileText therefore differ only in what happens to bytes that are not valid UTF-8:
 * repairUtf8 collapses each run of them into U+FFFD, while latin1Fallback keeps each byte as the
 * character of its value.
 */
#include "wsl/decode.h"

#include <cstdint>
#include <optional>

#include "core/utf8.h"

namespace quill::wsl {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leBom = "\xFF\xFE";
constexpr std::string_view kUtf16beBom = "\xFE\xFF";

// Each run of bytes that do not form valid sequences becomes one U+FFFD.
std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // utf8SequenceAt returning 0 means no valid sequence starts at i. The flag makes a whole bad run
  // emit one U+FFFD, so two stray bytes between 'a' and 'b' give "a", U+FFFD, "b".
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

// Each byte outside a valid sequence becomes U+0080..U+00FF, which a save
// writes back as UTF-8: the character survives, its encoding changes.
std::string latin1Fallback(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = core::utf8SequenceAt(s, i);
    if (len == 0) {
      core::appendUtf8(out, static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string decodeUtf16(std::string_view b, bool bigEndian) {
  size_t units = b.size() / 2;
  auto unitAt = [&](size_t k) -> char16_t {
    // Endianness only decides which byte of the pair is the high one: bytes 0x41 0x00 give unit
    // 0x0041 in little-endian and 0x4100 in big-endian.
    auto lo = static_cast<unsigned char>(b[2 * k + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(b[2 * k + (bigEndian ? 0 : 1)]);
    return static_cast<char16_t>(lo | (hi << 8));
  };
  std::string out;
  out.reserve(b.size());
  for (size_t k = 0; k < units; ++k) {
    char16_t u = unitAt(k);
    // A high surrogate pairs only with a following low one. For example, 0xD83D then 0xDE00 give
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      char16_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        core::appendUtf8(out,
                         0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    // Lone surrogates of either kind become U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) {
      core::appendUtf8(out, core::ReplacementCharacter);
    } else {
      core::appendUtf8(out, u);
    }
  }
  return out;
}

// The UTF-16 encodings, or nothing for the UTF-8 ones.
std::optional<std::string> decodeIfUtf16(Encoding e, std::string_view b) {
  switch (e) {
    case Encoding::Utf16le: return decodeUtf16(b, false);
    case Encoding::Utf16leBom: return decodeUtf16(b.substr(kUtf16leBom.size()), false);
    case Encoding::Utf16beBom: return decodeUtf16(b.substr(kUtf16beBom.size()), true);
    case Encoding::Utf8:
    case Encoding::Utf8Bom: break;
  }
  return std::nullopt;
}

}  // namespace

Encoding DetectEncoding(std::string_view b) {
  if (b.starts_with(kUtf8Bom)) return Encoding::Utf8Bom;
  if (b.starts_with(kUtf16leBom)) return Encoding::Utf16leBom;
  if (b.starts_with(kUtf16beBom)) return Encoding::Utf16beBom;
  // The byte-order-mark checks come first, so an odd length rules out only unmarked UTF-16.
  if (b.size() % 2 != 0) return Encoding::Utf8;
  // Twenty zero bytes with 18 at odd positions pass (180 >= 180); with 17 at odd positions they do
  // not. Input with no zero byte, empty input included, is UTF-8.
  uint64_t zeros = 0, oddZeros = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] == '\0') {
      ++zeros;
      if (i % 2 == 1) ++oddZeros;
    }
  }
  // Bytes that merely fail as UTF-8 are no evidence: Latin-1 text does that
  // too, and read as UTF-16 it turns into CJK-looking nonsense.
  return zeros > 0 && oddZeros * 10 >= zeros * 9 ? Encoding::Utf16le : Encoding::Utf8;
}

std::string Decode(std::string_view b) {
  const Encoding e = DetectEncoding(b);
  if (auto text = decodeIfUtf16(e, b)) return std::move(*text);
  if (e == Encoding::Utf8Bom) return std::string(b.substr(kUtf8Bom.size()));
  return repairUtf8(b);
}

std::string DecodeFileText(std::string_view b) {
  const Encoding e = DetectEncoding(b);
  if (auto text = decodeIfUtf16(e, b)) return std::move(*text);
  if (e == Encoding::Utf8Bom) {
    return std::string(kUtf8Bom) + latin1Fallback(b.substr(kUtf8Bom.size()));
  }
  return latin1Fallback(b);
}

}  // namespace quill::wsl
