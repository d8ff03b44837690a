// POSIX paths are bytes: the conversions pass them through as they are.
#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quill::core {

namespace fs = std::filesystem;

namespace {
// An unset variable and an empty one are both absent, so HOME= falls back like an unset HOME.
const char* nonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}
}  // namespace

fs::path pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string utf8FromPath(const fs::path& path) { return path.native(); }

Result<fs::path> homeDir() {
  if (const char* home = nonEmptyEnv("HOME")) return fs::path(home);
  // The password entry of the real user, used only when its home field is present and non-empty.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir && *pw->pw_dir) {
    return fs::path(pw->pw_dir);
  }
  return fail("$HOME is not defined", ErrorKind::NotFound);
}

Result<fs::path> userConfigDir() {
  if (const char* xdg = nonEmptyEnv("XDG_CONFIG_HOME")) {
    fs::path p(xdg);
    // A relative value is an error here; it does not fall back to $HOME.
    if (!p.is_absolute()) return fail("path in $XDG_CONFIG_HOME is relative", ErrorKind::NotFound);
    return p;
  }
  // HOME=/home/u gives /home/u/.config.
  if (const char* home = nonEmptyEnv("HOME")) return fs::path(home) / ".config";
  return fail("neither $XDG_CONFIG_HOME nor $HOME are defined", ErrorKind::NotFound);
}

fs::path tempDir() {
  // $TMPDIR is taken as it is, without checking that it exists.
  if (const char* t = nonEmptyEnv("TMPDIR")) return fs::path(t);
  return fs::path("/tmp");
}

}  // namespace quill::core
