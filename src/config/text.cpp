#include "config/text.h"

#include <re2/re2.h>

#include "core/strings.h"

namespace quill::config {

namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Length of the white-space character at the front of `s`, 0 when none.
// Covers every code point with the Unicode White_Space property.
size_t leadingSpaceLength(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  switch (b(0)) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return 1;
    case 0xC2:  // U+0085, U+00A0
      return s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return s.size() >= 3 && b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
    case 0xE2:
      if (s.size() < 3) return 0;
      if (b(1) == 0x80 &&
          ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
      }
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:
      // U+3000
      return s.size() >= 3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

// Length of the white-space character at the end of `s`, 0 when none.
size_t trailingSpaceLength(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    if (leadingSpaceLength(tail) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view s) {
  while (size_t n = leadingSpaceLength(s)) s.remove_prefix(n);
  while (size_t n = trailingSpaceLength(s)) s.remove_suffix(n);
  return s;
}

FoldMatcher::FoldMatcher(std::string_view name) : name_(name), nameAscii_(isAscii(name)) {}

FoldMatcher::~FoldMatcher() = default;

bool FoldMatcher::matches(std::string_view candidate) const {
  if (nameAscii_ && isAscii(candidate)) return core::equalFoldAscii(name_, candidate);
  if (!pattern_) {
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_literal(true);
    options.set_log_errors(false);
    pattern_ = std::make_unique<RE2>(name_, options);
  }
  // A name that is not valid UTF-8 cannot be folded; compare it byte for byte.
  if (!pattern_->ok()) return name_ == candidate;
  return RE2::FullMatch(candidate, *pattern_);
}

}  // namespace quill::config
