// The archive work of --import and --export, each system its own way: the
// host's GNU tar on Linux (archive_linux.cpp), a built-in plain tar in the
// Windows stand-in (archive_windows.cpp, tar.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "wslsim/home.h"
#include "wslsim/state.h"

namespace quill::wslsim {

// Standard input saved to a new file in the home (the caller removes it),
// so the archive can be read like any other.
[[nodiscard]] Result<std::filesystem::path> spoolStandardInput(const Home& home);

// Unpacks `archive` into the existing folder `root`; the error's message
// says why, for the user.
[[nodiscard]] Status extractArchive(const std::filesystem::path& archive,
                                    const std::filesystem::path& root);

// Writes `d` as `format` ("tar", "tar.gz", "tar.xz", or "vhd": a copy of
// its disk) to the file `target`, or to standard output for "-". The error's
// message is what wsl.exe prints; ErrorKind::Unsupported for a format this
// system cannot write.
[[nodiscard]] Status writeArchive(const Distro& d, std::string_view format,
                                  const std::string& target);

}  // namespace quill::wslsim
