// Errors from the Windows API: "<what>: <the system's text for the code>",
// with a kind that follows the code, so callers test kinds (NotFound, ...)
// instead of Windows error numbers.
#pragma once

#include <windows.h>

#include <string_view>

#include "core/error.h"

namespace quill::platform::windows {

ErrorKind kindForWindowsError(DWORD code);
Error windowsError(std::string_view what, DWORD code);
// windowsError with GetLastError(); call it before anything that may reset
// the thread's last error.
Error lastError(std::string_view what);

}  // namespace quill::platform::windows
