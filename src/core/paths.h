// Where the user's folders are. Each returns an error when the system cannot
// tell, so callers decide whether that is fatal.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace quill::core {

// The user's configuration folder: %AppData% on Windows; $XDG_CONFIG_HOME, or
// $HOME/.config, elsewhere.
Result<std::filesystem::path> userConfigDir();
// The user's home folder ($HOME, or the password database).
Result<std::filesystem::path> homeDir();
// The system temporary folder ($TMPDIR, else /tmp).
std::filesystem::path tempDir();

}  // namespace quill::core
