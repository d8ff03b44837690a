// The text form of the Lxss key used by the POSIX stand-in for the registry:
//
//   [{subkey GUID}]
//   DistributionName=Ubuntu
//   BasePath=/var/lib/wslsim/ubuntu
//
// A "[name]" line starts a subkey (the name as written between the
// brackets); "Name=value" lines add string values to the current subkey,
// split at the first '=' and kept as written but for a trailing CR; blank
// lines are ignored. The simulated wsl.exe writes this format; parsing is
// pure so it can be tested without files.
#pragma once

#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace quill::platform::posix {

// Registrations in file order. A subkey without "DistributionName" or
// "BasePath" is left out, as the registry reader leaves out a distribution
// caught mid-install; a line that is none of the above fails with
// ErrorKind::InvalidArgument. Value names match without regard to ASCII
// case, as registry value names do.
[[nodiscard]] quill::Result<std::vector<Registration>> parseRegistryFile(std::string_view text);

}  // namespace quill::platform::posix
