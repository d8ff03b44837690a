// Archive import, export and clone of distributions through tar archives
// made by wsl.exe itself (Client::ValidateImportTarget, Import, Export, Clone
// in client.h; backup.cpp).
//
// The user's files come first: an import never reuses an existing folder or
// distribution name, an export never overwrites an existing file (it creates
// the archive exclusively before wsl.exe writes into it), and after a
// cancellation nothing WSL may still be using is deleted; the error says what
// was left behind. The archive format follows the export path's extension.
// Compressed formats need a wsl.exe that knows --format; plain tar does not
// probe at all.
#pragma once

#include <string_view>

namespace quill::wsl {

// Name prefix of the temporary folder a clone exports into, inside the
// system temporary folder; the archive in it is CloneArchiveName.
inline constexpr std::string_view CloneTempPrefix = "quill-wsl-clone-";
inline constexpr std::string_view CloneArchiveName = "rootfs.tar";

}  // namespace quill::wsl
