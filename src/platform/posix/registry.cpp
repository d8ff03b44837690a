#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/files.h"
#include "core/format.h"
#include "platform/posix/registry_file.h"
#include "platform/registry.h"

namespace quill::platform {

quill::Result<std::vector<Registration>> Registrations() {
  const char* file = std::getenv(std::string(RegistryFileVariable).c_str());
  // An unset or empty variable gives an empty list, not an error.
  if (file == nullptr || *file == '\0') return std::vector<Registration>{};
  auto text = core::readFile(file);
  if (!text) {
    // No file stands for no Lxss key: nothing registered yet.
    if (text.error().sysErrno() == ENOENT) return std::vector<Registration>{};
    return fail(text.error());
  }
  return posix::parseRegistryFile(*text, [](std::string_view name) -> std::optional<std::string> {
    // Each name is read from the environment afresh; an unset variable gives nullopt, apart from
    // one set to an empty value.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace quill::platform
