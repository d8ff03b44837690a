#include "wslsim/output.h"

#include <cstdint>
#include <cstdlib>

#include "core/files.h"

namespace quill::wslsim {

std::optional<Encoding> parseEncoding(std::string_view s) {
  if (s == "utf8") return Encoding::Utf8;
  if (s == "utf8-bom") return Encoding::Utf8Bom;
  if (s == "utf16") return Encoding::Utf16;
  if (s == "utf16-bom") return Encoding::Utf16Bom;
  return std::nullopt;
}

Encoding environmentEncoding() {
  const char* v = std::getenv("WSL_UTF8");
  return v != nullptr && std::string_view(v) == "1" ? Encoding::Utf8 : Encoding::Utf16;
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
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      uint32_t v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      size_t k = 1;
      for (; k < need && i + k < s.size(); ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) break;
        v = v << 6 | (c & 0x3F);
      }
      bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
      if (k == need && !overlong && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = need;
      } else {
        len = k;  // skip the broken sequence's lead and valid continuations
      }
    }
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
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void Console::write(int fd, std::string_view text, bool& started) {
  if (text.empty()) return;
  std::string body = crlf(text);
  std::string bytes;
  switch (encoding_) {
    case Encoding::Utf8:
      bytes = std::move(body);
      break;
    case Encoding::Utf8Bom:
      bytes = started ? std::move(body) : "\xEF\xBB\xBF" + body;
      break;
    case Encoding::Utf16:
      bytes = utf16le(body);
      break;
    case Encoding::Utf16Bom:
      bytes = (started ? std::string() : std::string("\xFF\xFE")) + utf16le(body);
      break;
  }
  started = true;
  (void)core::writeAll(fd, bytes);  // a closed pipe leaves nobody to tell
}

}  // namespace quill::wslsim
