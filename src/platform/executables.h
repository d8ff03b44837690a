// Looking a program up on the executable search path, the way the process
// runner does before it starts one. It only finds; it starts nothing.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::platform {

// The path of `name` as the runner would start it. On POSIX a name
// containing a path separator is returned unchanged when it names an
// executable file. Otherwise each folder of PATH is tried in order (an empty
// entry is the working folder; without PATH the system's default search path
// is used).
//
// On Windows every existing file counts as executable. A name containing a
// separator or drive colon is checked where it points; otherwise each folder
// of PATH is tried in order (quotes around a folder are dropped, empty
// entries and the working folder are not searched). Where the name is tried,
// it is tried as given when it has an extension, then with each extension of
// PATHEXT in order (".com;.exe;.bat;.cmd" when PATHEXT is unset).
//
// Fails with ErrorKind::NotFound when no executable file is found.
[[nodiscard]] quill::Result<std::string> findExecutable(std::string_view name);

}  // namespace quill::platform
