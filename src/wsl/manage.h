// The management operations (move, resize, default user, version, sparse
// disk) and their
// rules: path comparison with Windows semantics, the disk-size syntax, and
// the operation names. The operations run through Client::Manage
// (client.h), which takes each one's checks, command and verification from
// one table in manage.cpp.
//
// Paths are compared the way Windows sees them: "/" and "\" are one
// separator, "." and ".." are resolved lexically, letter case is ignored and
// trailing separators do not count. Nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::wsl {

enum class ManageOp { Move, Resize, User, Version, Sparse };

// "move", "resize", "user", "version", "sparse": tasks and confirmations show it.
std::string_view toName(ManageOp op);
// The operation of that name; none for an unknown name.
std::optional<ManageOp> manageOpNamed(std::string_view name);

// True when both name the same folder; empty paths never match.
bool samePath(std::string_view a, std::string_view b);
// True when `target` is `source` itself or lies inside it.
bool nestedIn(std::string_view source, std::string_view target);
// "256gb " -> "256GB"; decimals, zero and unknown units are refused.
[[nodiscard]] Result<std::string> normalizeResize(std::string_view value);
// The value `op` runs with, or the refusal Client::Manage would give for it:
// the resize size normalised, the move target cleaned (it must be absolute),
// the user name and the version as typed, sparse as "true" or "false". It looks at the value alone
// (no file system, no WSL), so a form can ask it before raising a confirmation.
[[nodiscard]] Result<std::string> checkManageValue(ManageOp op, std::string_view value);

}  // namespace quill::wsl
