/*
 * Turns Windows error codes into Error values. kindForWindowsError maps codes onto ErrorKind,
 * systemText fetches the system's description of a code, and windowsError joins the caller's text
 * to that description.
 */
#include "platform/windows/win_error.h"

#include <string>

#include "platform/windows/wide.h"

namespace quill::platform::windows {

namespace {

std::string systemText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // If the system has no text for the code, the message falls back to the code in decimal.
  if (n == 0 || text == nullptr) return "Windows error " + std::to_string(code);
  std::wstring_view view(text, n);
  // System messages end in a line break and sometimes a space; trimming them keeps the joined
  // message on one line.
  while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' ')) {
    view.remove_suffix(1);
  }
  std::string out = narrow(view);
  ::LocalFree(text);
  return out;
}

}  // namespace

ErrorKind kindForWindowsError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND: return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return ErrorKind::AlreadyExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return ErrorKind::PermissionDenied;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return ErrorKind::InvalidArgument;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ErrorKind::Unsupported;
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED: return ErrorKind::Canceled;
    case ERROR_TIMEOUT:
    // WAIT_TIMEOUT is a wait result rather than an error code, but it maps to the same kind.
    case WAIT_TIMEOUT: return ErrorKind::DeadlineExceeded;
    // Any code not listed, including success, is reported as Io.
    default: return ErrorKind::Io;
  }
}

Error windowsError(std::string_view what, DWORD code) {
  return Error(std::string(what) + ": " + systemText(code), kindForWindowsError(code));
}

// GetLastError is read as an argument, before systemText's own calls can change it.
Error lastError(std::string_view what) { return windowsError(what, ::GetLastError()); }

}  // namespace quill::platform::windows
