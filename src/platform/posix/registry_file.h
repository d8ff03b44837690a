// The text form of the Lxss key used by the POSIX stand-in for the registry:
//
//   [{subkey GUID}]
//   DistributionName=Ubuntu
//   BasePath=/var/lib/wslsim/ubuntu
//
//   [{another GUID}]
//   DistributionName=Debian
//   BasePath(expand)=%QUILL_WSLSIM_HOME%/base/debian
//   State=3
//
// A "[name]" line starts a subkey (the name as written between the
// brackets); "Name=value" lines add string values to the current subkey,
// split at the first '=' and kept as written but for a trailing CR; a name
// ending in "(expand)" marks an expandable string (REG_EXPAND_SZ), whose
// "%NAME%" parts are expanded from the environment as Windows does; "State"
// stands for the DWORD of that name, in decimal. Blank lines are ignored.
// The simulated wsl.exe writes this format; parsing is pure so it can be
// tested without files.
#pragma once

#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_values.h"

namespace quill::platform::posix {

// Registrations in file order, base paths in their plain form
// (plainBasePath) after expansion through `lookup`. A subkey that is not a
// whole registration (completeRegistration) is left out, as the registry
// reader leaves out a distribution caught mid-install; a line that is none
// of the above fails with ErrorKind::InvalidArgument. Value names match
// without regard to ASCII case, as registry value names do. Without a lookup
// no variable is set.
[[nodiscard]] quill::Result<std::vector<Registration>> parseRegistryFile(
    std::string_view text, const VariableLookup& lookup = {});

}  // namespace quill::platform::posix
