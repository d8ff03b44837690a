/*
 * Hexadecimal encoding and decoding for digests, plus the Sha256 conveniences that return hex,
 * built on create, Update and Final.
 */
#include "platform/sha256.h"

namespace quill::platform {

namespace {

// Returns -1 so that decodeHex can reject the whole input on any digit it does not recognize.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string toHex(std::span<const uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High nibble first: byte 0xA7 yields "a7".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::optional<std::vector<uint8_t>> decodeHex(std::string_view hex) {
  // An odd length is rejected first, so hex[i + 1] is always in range.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]);
    int lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string Sha256::FinalHex() {
  Digest d = Final();
  return toHex(d);
}

quill::Result<std::string> Sha256::HexOf(std::string_view data) {
  // A failed create is returned as the error; otherwise the hasher is spent by FinalHex.
  QUILL_ASSIGN_OR_RETURN(Sha256 h, create());
  h.Update(data);
  return h.FinalHex();
}

}  // namespace quill::platform
