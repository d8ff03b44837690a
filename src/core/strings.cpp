/*
 * Byte-level text helpers. The trims, split and fields return views into the caller's storage, so
 * the results are valid only while that storage is. The Unicode trims peel one whole space
 * character at a time, using a table of UTF-8 encodings; everything else works on ASCII alone.
 */
#include "core/strings.h"

namespace quill::core {

namespace {
// The six ASCII white-space bytes, including \v and \f.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The non-ASCII code points with the Unicode White_Space property, in UTF-8.
constexpr std::string_view kWideSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                            "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                            "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                            "\u2029", "\u202F", "\u205F", "\u3000"};

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Length of the white-space character at the front of `s`, 0 when none.
size_t leadingUnicodeSpace(std::string_view s) {
  if (s.empty()) return 0;
  // A byte below 0x80 never starts a longer sequence, so only the ASCII set is checked; any other
  // lead byte is matched against the table, and malformed bytes match nothing.
  if (isAscii(s.front())) return isSpace(s.front()) ? 1 : 0;
  for (std::string_view space : kWideSpaces) {
    if (s.starts_with(space)) return space.size();
  }
  return 0;
}

// Length of the white-space character at the end of `s`, 0 when none.
size_t trailingUnicodeSpace(std::string_view s) {
  if (s.empty()) return 0;
  // When the last byte is non-ASCII, the table is matched by suffix, so text ending in U+3000
  // loses its three bytes at once.
  if (isAscii(s.back())) return isSpace(s.back()) ? 1 : 0;
  for (std::string_view space : kWideSpaces) {
    if (s.ends_with(space)) return space.size();
  }
  return 0;
}

// Only A–Z and a–z change; bytes of UTF-8 sequences pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Strips every leading space character first, then every trailing one; text made only of spaces
// ends up empty in the first loop.
std::string_view trimUnicodeSpace(std::string_view s) {
  while (size_t n = leadingUnicodeSpace(s)) s.remove_prefix(n);
  while (size_t n = trailingUnicodeSpace(s)) s.remove_suffix(n);
  return s;
}

bool isBlankUnicode(std::string_view s) { return trimUnicodeSpace(s).empty(); }

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

// Equal lengths are required; "Key" matches "kEY", but non-ASCII bytes must match exactly.
bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// split("a,,b", ",") gives "a", "", "b"; a trailing separator adds a final empty piece, and an
// empty `sep` returns `s` whole.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  if (sep.empty()) {
    out.push_back(s);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

// fields("  a b ") gives "a", "b"; an empty or all-space input gives no pieces.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

bool containsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// it's becomes 'it'\''s': close the quote, escaped quote, reopen.
std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace quill::core
