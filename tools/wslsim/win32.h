// Small helpers at the Windows API boundary of the simulator: UTF-8 <->
// UTF-16 and error texts (host_windows.cpp).
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace quill::wslsim {

// Bytes that are not UTF-8 become U+FFFD each.
std::wstring widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// "<what>: <the system's text for code>"; access denied and missing files
// get their ErrorKind.
Error windowsError(std::string_view what, unsigned long code);

}  // namespace quill::wslsim
