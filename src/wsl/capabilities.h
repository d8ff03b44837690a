// What the installed wsl.exe supports, and the identity check that keeps a
// destructive operation from hitting a different distribution that took the
// same name. Probing itself is a Client operation (client.h); this header
// holds the record and the pure matching rule.
#pragma once

#include <vector>

#include "core/result.h"
#include "wsl/distro.h"

namespace quill::wsl {

// Optional options named by `wsl.exe --help`.
struct Capabilities {
  bool DistributionID = false;  // --distribution-id
  bool Move = false;            // --move
  bool Resize = false;          // --resize
  bool DefaultUser = false;     // --set-default-user
  bool Convert = false;         // --set-version
  bool Format = false;          // --format
  bool Sparse = false;          // --manage --set-sparse

  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// The entry of a fresh listing `ds` that is the installation `d` names: by
// GUID (any letter case) when `d` has one, else by exact name. A same-named
// entry with a different GUID is refused (ErrorKind::Conflict): the user's
// distribution was replaced and acting on the newcomer would be wrong. No entry
// of that name: ErrorKind::NotFound.
[[nodiscard]] Result<Distro> matchDistro(const std::vector<Distro>& ds, const Distro& d);

}  // namespace quill::wsl
