// Plain POSIX tar (ustar) archives of a root folder, for the Windows
// stand-in, which has no tar program to call. Regular files and folders
// only: links and devices in an archive are skipped, compressed archives are
// refused (ErrorKind::Unsupported).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::wslsim {

// The archive of everything below `root`, names starting "./" as GNU tar
// writes them for `-C root .`, in name order.
[[nodiscard]] Result<std::string> tarOf(const std::filesystem::path& root);

// Unpacks `archive` into `root`. A name that would leave the root (an
// absolute name or "..") fails the whole unpacking.
[[nodiscard]] Status untar(std::string_view archive, const std::filesystem::path& root);

}  // namespace quill::wslsim
