// This process's environment from the wide-character block, so names and
// values outside the ANSI code page (a user folder in Chinese) arrive intact
// as UTF-8. The C library's `environ` holds the ANSI copy and loses them.
#include <windows.h>

#include "core/windows/win32.h"
#include "platform/environment.h"

namespace quill::platform {

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* p = block; *p != L'\0';) {
    std::wstring_view entry(p);
    env.push_back(core::utf8FromWide(entry));
    p += entry.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return env;
}

}  // namespace quill::platform
