// The environment handed to every child process: ours, with WSL_UTF8 forced
// to 1 so wsl.exe prints UTF-8 instead of UTF-16. Building the list is pure;
// reading our own environment is separate so tests can feed any list.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quill::platform {

// `parent` without any entry whose upper-cased form begins with "WSL_UTF8=",
// then "WSL_UTF8=1" appended. Order of the other entries is kept.
std::vector<std::string> childEnvironment(std::span<const std::string> parent);

// This process's environment as NAME=value entries (UTF-8 on Windows).
std::vector<std::string> currentEnvironment();

}  // namespace quill::platform
