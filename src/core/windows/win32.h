// What Windows code shares: UTF-16 text as the W functions take it, and
// errors from system error codes (GetLastError). Windows builds only.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace quill::core {

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

// "<what>: <the system's message>" for the error `code`, with the kind and
// the errno equivalent (Error::sysErrno) that POSIX code would see, so
// callers test ENOENT or ErrorKind::NotFound on either system.
Error windowsError(std::string_view what, unsigned long code);
// windowsError for GetLastError().
Error lastWindowsError(std::string_view what);
// The errno value closest to the error `code` (EIO when none is).
int errnoForWindowsError(unsigned long code);

}  // namespace quill::core
