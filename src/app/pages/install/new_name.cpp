// The new-name check of new_name.h over wsl::ValidateNewName.
#include "app/pages/install/new_name.h"

#include "core/strings.h"
#include "i18n/i18n.h"
#include "wsl/backup.h"

namespace quill::app {

// A linear scan with ASCII-only case folding. An empty list gives false.
bool isInstalled(std::string_view name, const std::vector<wsl::Distro>& installed) {
  for (const wsl::Distro& d : installed) {
    if (core::equalFoldAscii(d.Name, name)) return true;
  }
  return false;
}

std::string newNameError(std::string_view lang, std::string_view name,
                         const std::vector<wsl::Distro>& installed) {
  Status checked = wsl::ValidateNewName(name, installed);
  // wsl::ValidateNewName decides. AlreadyExists becomes the "taken" message with the name; any
  // other failure becomes the generic invalid-name message.
  if (checked) return {};
  if (checked.error().is(ErrorKind::AlreadyExists)) {
    return i18n::T(lang, "backup.nameTaken", name);
  }
  return std::string(i18n::T(lang, "backup.nameInvalid"));
}

std::string freeName(std::string_view base, const std::vector<wsl::Distro>& installed) {
  std::string name(base);
  // Tries base, then base-2, base-3 and so on up to the first free name. For example, with Ubuntu
  // and ubuntu-2 installed, it returns Ubuntu-3.
  for (int n = 2; isInstalled(name, installed); ++n)
    name = std::string(base) + "-" + std::to_string(n);
  return name;
}

}  // namespace quill::app
