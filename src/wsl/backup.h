// Archive import, export and clone of distributions through tar archives
// made by wsl.exe itself (Client::ValidateImportTarget, Import, Export, Clone
// in client.h; backup.cpp).
//
// The user's files come first: an import never reuses an existing folder or
// distribution name, an export never overwrites an existing file (it claims
// the path exclusively first, lets wsl.exe write a partial file beside it and
// renames that over its own claim only when the archive is complete), and
// after a cancellation nothing WSL may still be using is deleted; the error
// names what was left behind. What we made ourselves and WSL cannot be using
// (an empty claim, a new folder an import did not fill) goes again on
// failure. A new name is checked the way wsl.exe checks it, letter case
// ignored against the registered ones, before anything is exported or made.
// The archive format follows the export path's extension. Compressed formats
// need a wsl.exe that knows --format; plain tar does not probe at all.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "wsl/distro.h"

namespace quill::wsl {

// Name prefix of the temporary folder a clone exports into, inside the
// system temporary folder; the archive in it is CloneArchiveName.
inline constexpr std::string_view CloneTempPrefix = "quill-wsl-clone-";
inline constexpr std::string_view CloneArchiveName = "rootfs.tar";

// Name prefix of the file wsl.exe exports into, beside the chosen path (the
// chosen file name follows a random part, so the extension is kept).
inline constexpr std::string_view PartialExportPrefix = "quill-partial-";

// What Export does with a file that is already at its path: Keep refuses
// the export; Replace (only for a file the user agreed to replace) swaps the
// finished archive in and leaves the old file untouched until then.
enum class ExistingFile { Keep, Replace };

// "发行版名称无效" unless wsl.exe accepts `name` for a new distribution:
// ASCII letters, digits, ".", "_" and "-", not beginning with "-".
[[nodiscard]] Status ValidateNewName(std::string_view name);
// The one check of a name for a new distribution: ValidateNewName, then
// "发行版名称已存在" (AlreadyExists) when `installed` holds the name in any
// letter case, as wsl.exe compares names.
[[nodiscard]] Status ValidateNewName(std::string_view name, const std::vector<Distro>& installed);

}  // namespace quill::wsl
