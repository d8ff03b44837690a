// Paths as the program holds them in text, and where the user's folders are.
//
// Text in the program is UTF-8; a path is what the system takes. On POSIX a
// path is bytes and passes through unchanged. On Windows a path is UTF-16,
// and std::filesystem::path(std::string) would read the bytes in the ANSI
// code page, so every conversion between a std::string and a path goes
// through pathFromUtf8 / utf8FromPath (never path(str), .string() or
// `dir / str` with a std::string).
//
// The folder lookups return an error when the system cannot tell, so callers
// decide whether that is fatal.
//
// THREAD-SAFETY: call from any thread; the lookups read the environment.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::core {

// The path that UTF-8 `text` names. On Windows a byte that is not valid
// UTF-8 becomes U+FFFD.
std::filesystem::path pathFromUtf8(std::string_view text);
// `path` as UTF-8 text. On Windows an unpaired surrogate becomes U+FFFD.
std::string utf8FromPath(const std::filesystem::path& path);

// The user's configuration folder: %APPDATA% on Windows; $XDG_CONFIG_HOME, or
// $HOME/.config, elsewhere.
Result<std::filesystem::path> userConfigDir();
// The user's home folder: %USERPROFILE% on Windows; $HOME, or the password
// database, elsewhere.
Result<std::filesystem::path> homeDir();
// The system temporary folder: GetTempPathW on Windows; $TMPDIR, else /tmp,
// elsewhere.
std::filesystem::path tempDir();

}  // namespace quill::core
