// findExecutable by the rules Windows users know from the command prompt:
// each folder of PATH in order, the name tried with each extension of
// PATHEXT (and as given when it already has one). The working folder is not
// searched unless PATH names it, so a program dropped beside a document
// cannot stand in for a system one.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/strings.h"
#include "core/windows/win32.h"
#include "platform/executables.h"

namespace quill::platform {

namespace {

using core::utf8FromWide;
using core::wideFromUtf8;

std::wstring variable(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

// Lower case, each with its leading dot; the classic four when PATHEXT is
// unset or empty.
std::vector<std::string> extensions() {
  std::vector<std::string> out;
  std::string pathext = utf8FromWide(variable(L"PATHEXT"));
  for (std::string_view e : core::split(pathext, ";")) {
    e = core::trimSpace(e);
    if (e.empty()) continue;
    std::string ext = core::toLowerAscii(e);
    if (!ext.starts_with('.')) ext.insert(0, 1, '.');
    out.push_back(std::move(ext));
  }
  if (out.empty()) out = {".com", ".exe", ".bat", ".cmd"};
  return out;
}

bool isFile(const std::string& path) {
  DWORD attrs = ::GetFileAttributesW(wideFromUtf8(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// True when the last part of `name` has an extension ("wsl.exe", not
// "C:\tools.d\wsl").
bool hasExtension(std::string_view name) {
  size_t at = name.find_last_of(":\\/.");
  return at != std::string_view::npos && name[at] == '.';
}

std::optional<std::string> tryFile(const std::string& file, const std::vector<std::string>& exts) {
  if (hasExtension(file) && isFile(file)) return file;
  for (const std::string& ext : exts) {
    std::string candidate = file + ext;
    if (isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

quill::Result<std::string> findExecutable(std::string_view name) {
  std::vector<std::string> exts = extensions();
  if (name.find_first_of(":\\/") != std::string_view::npos) {
    if (auto found = tryFile(std::string(name), exts)) return *found;
    return fail(format("exec: %q: no executable file at this path", name), ErrorKind::NotFound);
  }
  if (!name.empty()) {
    std::string path = utf8FromWide(variable(L"PATH"));
    for (std::string_view dir : core::split(path, ";")) {
      // Folders may be quoted, a habit from paths with spaces.
      if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') {
        dir = dir.substr(1, dir.size() - 2);
      }
      if (dir.empty()) continue;
      std::string file(dir);
      if (file.back() != '\\' && file.back() != '/') file.push_back('\\');
      file.append(name);
      if (auto found = tryFile(file, exts)) return *found;
    }
  }
  return fail(format("exec: %q: executable file not found in %%PATH%%", name), ErrorKind::NotFound);
}

}  // namespace quill::platform
