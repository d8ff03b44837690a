// UTF-8 <-> UTF-16 for the wide-character Windows API. Our strings are UTF-8
// everywhere else; these are the only conversions at the system boundary.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quill::platform::windows {

// Bytes that are not UTF-8 become U+FFFD each.
std::wstring widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace quill::platform::windows
