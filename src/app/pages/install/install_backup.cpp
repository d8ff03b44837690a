// The creation key and the path helpers of install_backup.h.
#include "app/pages/install/install_backup.h"

#include <filesystem>

#include "core/paths.h"
#include "core/strings.h"

namespace quill::app {

namespace {

// ASCII only, so the drive-letter test does not depend on the locale.
bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string creationKey(std::string_view name) {
  // For example "  Ubuntu " becomes "create:ubuntu".
  return "create:" + core::toLowerAscii(core::trimUnicodeSpace(name));
}

bool isAbsPath(std::string_view path) {
  if (path.empty()) return false;
  if (core::pathFromUtf8(path).is_absolute()) return true;
  // "C:/x" on a non-Windows platform: not absolute to std::filesystem, but size 4, ':' then '/',
  // 'C' a letter, so true; "C:x" fails the separator test.
  if (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
      asciiLetter(path[0])) {
    return true;
  }
  return path.starts_with("\\\\") || path.starts_with("//");
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::filesystem::path joined =
      (core::pathFromUtf8(dir) / core::pathFromUtf8(name)).lexically_normal();
  // A cleaned path names the folder itself, never "folder/".
  if (!joined.has_filename() && joined.has_parent_path() && joined != joined.root_path()) {
    joined = joined.parent_path();
  }
  return core::utf8FromPath(joined);
}

std::string joinInstallDir(std::string_view parent, std::string_view name) {
  return joinPath(parent, name.empty() ? std::string_view("WSL-Environment") : name);
}

}  // namespace quill::app
