/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page functions, each in two passes: the
 * first call measures the output, the second fills a string of exactly that length.
 */
#include "platform/windows/wide.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace quill::platform::windows {

namespace {

int checkedLength(size_t n) {
  // The Win32 conversion calls take int lengths, so longer input throws length_error instead of
  // being truncated.
  if (n > static_cast<size_t>(INT_MAX)) throw std::length_error("string too long to convert");
  return static_cast<int>(n);
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  // Empty input returns an empty string without calling the system.
  if (utf8.empty()) return {};
  int len = checkedLength(utf8.size());
  // Because an explicit length is passed, no terminator is counted, and the result has no trailing
  // null.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int len = checkedLength(utf16.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace quill::platform::windows
