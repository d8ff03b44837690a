// Opening paths inside a distribution's root with the root as "/" (Linux
// only): symbolic links planted inside cannot lead outside it.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace quill::wslsim {

using core::UniqueFd;

// Opens `rel` (relative to the root, or absolute within it) with the root as
// "/" (openat2 RESOLVE_IN_ROOT).
[[nodiscard]] Result<UniqueFd> openInRoot(int rootFd, std::string_view rel, int flags,
                                          mode_t mode = 0);

}  // namespace quill::wslsim
