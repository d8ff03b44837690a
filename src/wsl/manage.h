// Rules of the management operations (move, resize, default user, version):
// path comparison with Windows semantics, the disk-size syntax, and the
// operation names. The operations themselves are Client members (client.h).
//
// Paths are compared the way Windows sees them: "/" and "\" are one
// separator, "." and ".." are resolved lexically, letter case is ignored and
// trailing separators do not count. Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::wsl {

inline constexpr std::string_view ManageMove = "move";
inline constexpr std::string_view ManageResize = "resize";
inline constexpr std::string_view ManageUser = "user";
inline constexpr std::string_view ManageVersion = "version";

// True when both name the same folder; empty paths never match.
bool samePath(std::string_view a, std::string_view b);
// True when `target` is `source` itself or lies inside it.
bool nestedIn(std::string_view source, std::string_view target);
// "256gb " -> "256GB"; decimals, zero and unknown units are refused.
[[nodiscard]] Result<std::string> normalizeResize(std::string_view value);

}  // namespace quill::wsl
