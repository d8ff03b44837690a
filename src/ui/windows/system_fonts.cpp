// Windows: the chains over the fonts folder (FOLDERID_Fonts, else
// %WINDIR%\Fonts). A folder that cannot be listed gives empty chains, and the
// caller falls back to the built-in font.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/windows/win32.h"
#include "ui/font_chain.h"

namespace quill::ui {
namespace {

std::wstring fontsFolder() {
  PWSTR path = nullptr;
  std::wstring out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path)) && path) out = path;
  ::CoTaskMemFree(path);
  if (!out.empty()) return out;
  wchar_t windows[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(windows, n) + L"\\Fonts";
}

}  // namespace

FontFiles systemFontFiles() {
  const std::wstring dir = fontsFolder();
  if (dir.empty()) return {};
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(std::filesystem::path(dir), ec), end;
       !ec && it != end; it.increment(ec))
    names.push_back(core::utf8FromPath(it->path().filename()));
  return windowsFontFiles(core::utf8FromWide(dir), names);
}

}  // namespace quill::ui
