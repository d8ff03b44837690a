/*
 * Converts between UTF-8 and UTF-16 with the system's code page functions, and turns Windows error
 * codes into Error values. windowsError joins the caller's text with the system's message, maps
 * the code to an errno through errnoForWindowsError, and takes the error kind from that errno, so
 * POSIX-style checks give the same answer on both systems. systemError sends standard library
 * codes of the system category through the same path.
 */
#include "core/windows/win32.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

namespace quill::core {

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Given an explicit length and no output buffer, the call returns the UTF-16 units needed
  // without a terminating null, so the string is sized exactly; when the call fails, n is 0 and
  // the result is empty.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Same two-pass pattern: the first call measures the UTF-8 byte count, and the second fills the
  // string.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// Several codes fold into one errno. For example, ERROR_SHARING_VIOLATION and ERROR_ACCESS_DENIED
// both become EACCES, and any unlisted code becomes EIO.
int errnoForWindowsError(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED: return ECANCELED;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT: return ETIMEDOUT;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EIO;
  }
}

namespace {

std::string systemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer it allocated into buffer,
  // hence the cast of &buffer and the LocalFree below.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, buffer == nullptr ? 0 : n);
  // System messages end in a line break, which is trimmed so the text stays on one line after
  // "what: ".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  std::string out = utf8FromWide(text);
  if (buffer != nullptr) ::LocalFree(buffer);
  // A code with no system text still yields a message, e.g. "Windows error 12345".
  if (out.empty()) out = "Windows error " + std::to_string(code);
  return out;
}

}  // namespace

Error windowsError(std::string_view what, unsigned long code) {
  std::string text(what);
  text += ": ";
  text += systemMessage(code);
  const int err = errnoForWindowsError(code);
  Error e(std::move(text), kindForErrno(err));
  e.withErrno(err);
  return e;
}

Error lastWindowsError(std::string_view what) { return windowsError(what, ::GetLastError()); }

}  // namespace quill::core

namespace quill {

Error systemError(std::string_view what, const std::error_code& ec) {
  // The standard library reports some failures in GetLastError's codes and
  // some in errno's.
  if (ec.category() == std::system_category()) {
    return core::windowsError(what, static_cast<unsigned long>(ec.value()));
  }
  return systemError(what, ec.value());
}

}  // namespace quill
