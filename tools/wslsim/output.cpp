/*
 * Turns the tool's UTF-8 texts into the bytes it writes. Console::write first turns line feeds
 * into CR LF with crlf, then encodes the text for the chosen encoding. UTF-16 output goes through
 * utf16le, which splits code points above U+FFFF into surrogate pairs. A byte-order mark is added
 * only to the first non-empty write on each stream.
 */
#include "wslsim/output.h"

#include <cstdint>

#include "core/utf8.h"
#include "wslsim/host.h"

namespace quill::wslsim {

std::optional<Encoding> parseEncoding(std::string_view s) {
  if (s == "utf8") return Encoding::Utf8;
  if (s == "utf8-bom") return Encoding::Utf8Bom;
  if (s == "utf16") return Encoding::Utf16;
  if (s == "utf16-bom") return Encoding::Utf16Bom;
  return std::nullopt;
}

Encoding environmentEncoding() {
  return environmentValue("WSL_UTF8") == "1" ? Encoding::Utf8 : Encoding::Utf16;
}

std::string utf16le(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  auto unit = [&](uint32_t u) {
    out += static_cast<char>(u & 0xff);
    out += static_cast<char>(u >> 8);
  };
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t len = core::utf8SequenceAt(s, i, cp);
    if (len == 0) {
      // One U+FFFD for a broken sequence's lead byte and the continuation
      // bytes it took; a byte that cannot lead anything stands alone.
      cp = core::ReplacementCharacter;
      len = 1;
      auto lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0xC2 && lead <= 0xF4) {
        // A lead byte sets how many bytes the sequence should have. For example, E2 82 followed by
        // 'A' gives one U+FFFD for E2 82, then 'A'. Bytes outside C2–F4 stand alone.
        const size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        while (len < need && i + len < s.size() && core::isContinuationByte(s[i + len])) ++len;
      }
    }
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives the high unit D83D (D800 + 0x3D) and
    // the low unit DE00 (DC00 + 0x200).
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
  }
  return out;
}

std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // "a\nb" becomes "a\r\nb", while "a\r\nb" stays unchanged because its LF already follows a CR.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void Console::write(Stream stream, std::string_view text, bool& started) {
  // Returning before started is set means an empty write never emits a byte-order mark.
  if (text.empty()) return;
  std::string body = crlf(text);
  std::string bytes;
  switch (encoding_) {
    case Encoding::Utf8: bytes = std::move(body); break;
    case Encoding::Utf8Bom: bytes = started ? std::move(body) : "\xEF\xBB\xBF" + body; break;
    case Encoding::Utf16: bytes = utf16le(body); break;
    case Encoding::Utf16Bom:
      bytes = started ? std::string() : std::string("\xFF\xFE");
      bytes += utf16le(body);
      break;
  }
  // Set after the first non-empty write, so later writes on this stream carry no byte-order mark.
  started = true;
  writeStream(stream, bytes);
}

}  // namespace quill::wslsim
