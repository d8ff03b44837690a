// Windows paths are UTF-16: the conversions go through the system's UTF-8
// code page functions, which replace what does not convert instead of
// failing.
#include "core/paths.h"

#include <windows.h>

#include "core/windows/win32.h"

namespace quill::core {

namespace fs = std::filesystem;

namespace {

// The variable's value, or nothing when it is unset or empty.
std::wstring env(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
}

}  // namespace

fs::path pathFromUtf8(std::string_view text) { return fs::path(wideFromUtf8(text)); }

std::string utf8FromPath(const fs::path& path) { return utf8FromWide(path.native()); }

Result<fs::path> homeDir() {
  std::wstring profile = env(L"USERPROFILE");
  if (profile.empty()) return fail("%USERPROFILE% is not defined", ErrorKind::NotFound);
  return fs::path(profile);
}

Result<fs::path> userConfigDir() {
  std::wstring appData = env(L"APPDATA");
  if (appData.empty()) return fail("%AppData% is not defined", ErrorKind::NotFound);
  return fs::path(appData);
}

fs::path tempDir() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return fs::path(L"C:\\Windows\\Temp");
  std::wstring dir(buffer, n);
  // GetTempPathW ends the folder with a separator; callers join names to it.
  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  return fs::path(dir);
}

}  // namespace quill::core
