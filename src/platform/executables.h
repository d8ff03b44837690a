// Looking a program up on the executable search path, the way the process
// runner does before it starts one. It only finds; it starts nothing.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::platform {

// The path of `name` as the runner would start it. A name containing a path
// separator is returned unchanged when it names an executable file. Otherwise
// each folder of PATH is tried in order (an empty entry is the working folder;
// without PATH the system's default search path is used). Fails with
// ErrorKind::NotFound when no executable file is found.
[[nodiscard]] quill::Result<std::string> findExecutable(std::string_view name);

}  // namespace quill::platform
