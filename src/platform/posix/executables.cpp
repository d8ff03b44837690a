/*
 * Resolves a program name to a path the way execvp searches. A name containing a slash is checked
 * as it stands. Otherwise each PATH entry is tried in order, and the first candidate that is a
 * regular file with any execute bit wins.
 */
#include "platform/executables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/format.h"
#include "core/strings.h"

namespace quill::platform {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string searchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  // execvp's fallback when PATH is unset.
  size_t n = ::confstr(_CS_PATH, nullptr, 0);
  if (n == 0) return "/bin:/usr/bin";
  std::string path(n, '\0');
  ::confstr(_CS_PATH, path.data(), n);
  // confstr's count includes the terminating null, which is cut off here.
  path.resize(n - 1);
  return path;
}

}  // namespace

quill::Result<std::string> findExecutable(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (isExecutableFile(path)) return path;
    return fail(format("exec: %q: no executable file at this path", name), ErrorKind::NotFound);
  }
  // An empty name matches nothing and falls through to the not-found error.
  if (!name.empty()) {
    std::string path = searchPath();
    for (std::string_view dir : core::split(path, ":")) {
      std::string candidate =
          dir.empty() ? std::string(name) : std::string(dir) + "/" + std::string(name);
      // An empty PATH entry means the current directory; prefixing "./" keeps a slash in the
      // result so it is not looked up in PATH again.
      if (isExecutableFile(candidate)) return dir.empty() ? "./" + candidate : candidate;
    }
  }
  return fail(format("exec: %q: executable file not found in $PATH", name), ErrorKind::NotFound);
}

}  // namespace quill::platform
