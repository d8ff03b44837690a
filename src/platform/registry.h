// The per-user WSL registrations: one record per registered distribution,
// with the GUID of its subkey and its base folder. Read only; this module
// never writes registrations and does not know whether a distribution runs.
//
// On Windows the records come from the Lxss key of the current user
// (Software\Microsoft\Windows\CurrentVersion\Lxss), or from the key of the
// current user named by QUILL_WSL_REGISTRY_KEY, so tests can each fill a key
// of their own. Elsewhere a stand-in reads the same records from the file
// named by QUILL_WSL_REGISTRY (written by the simulated wsl.exe).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill::platform {

struct Registration {
  std::string Name;  // value "DistributionName"
  std::string ID;    // the subkey's name, a GUID such as "{0a1b...}"
  // Value "BasePath": the folder holding the virtual disk, in its plain form
  // on every system: an expandable string is expanded, and the long-path
  // prefix "\\?\" is dropped ("\\?\UNC\server\share" is "\\server\share").
  std::string Path;

  friend bool operator==(const Registration&, const Registration&) = default;
};

// Names the registrations file of the POSIX stand-in.
inline constexpr std::string_view RegistryFileVariable = "QUILL_WSL_REGISTRY";
// Names a key under HKEY_CURRENT_USER read instead of the Lxss key on
// Windows, such as "Software\QuillWSLTest\1234-0\Lxss"; unset or empty
// for the real one.
inline constexpr std::string_view RegistryKeyVariable = "QUILL_WSL_REGISTRY_KEY";

// All registrations in the order the registry lists them. No Lxss key is the
// normal case of nothing registered: an empty list and no error. A subkey
// without "DistributionName" or "BasePath" (or with an empty one), or whose
// "State" is not 1, is a distribution caught in the middle of installing (or
// uninstalling), or left behind by an install that was cut off, and is left
// out. Any other failure fails the whole read; no partial list is returned.
[[nodiscard]] quill::Result<std::vector<Registration>> Registrations();

}  // namespace quill::platform
