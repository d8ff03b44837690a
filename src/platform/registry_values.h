// How the registrations readers turn stored values into what a Registration
// holds. WSL writes BasePath in the long-path form ("\\?\C:\Users\...") on
// some machines and as an expandable string ("%LOCALAPPDATA%\Packages\...")
// on others; the rest of the program sees the plain folder either way. Pure,
// so both systems test them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform {

// `path` without the long-path prefix: "\\?\C:\x" is "C:\x" and
// "\\?\UNC\server\share" is "\\server\share"; anything else as it is.
std::string plainBasePath(std::string_view path);

// Looks up one environment variable by name; nullopt when it is not set.
using VariableLookup = std::function<std::optional<std::string>(std::string_view)>;

// `text` with every "%NAME%" whose variable is set replaced by its value, as
// ExpandEnvironmentStringsW does: "%%", an unset name and a "%" without its
// closing one are copied as written. A value is not expanded again.
std::string expandVariables(std::string_view text, const VariableLookup& lookup);

// Whether a subkey with these values is a whole registration: a name and a
// base folder that are not empty, and a "State" of 1 (installed) when it has
// one. An install cut off midway leaves subkeys that fail this.
bool completeRegistration(std::string_view name, std::string_view basePath,
                          std::optional<unsigned long> state);

}  // namespace quill::platform
