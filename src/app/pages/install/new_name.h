// The name of a distribution about to be created (catalogue install, import,
// clone, mirror install), checked against the installed ones before anything
// starts: one check for every form, in the page's language.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wsl/distro.h"

namespace quill::app {

// Whether `installed` holds `name` in any letter case (as wsl.exe compares).
bool isInstalled(std::string_view name, const std::vector<wsl::Distro>& installed);

// Why `name` (already trimmed) cannot name a new distribution, in `lang`:
// not a name wsl.exe accepts, or one installed in any letter case; "" when
// it can.
std::string newNameError(std::string_view lang, std::string_view name,
                         const std::vector<wsl::Distro>& installed);

// `base` when no installed distribution has that name, else the first of
// "base-2", "base-3", ... that is free.
std::string freeName(std::string_view base, const std::vector<wsl::Distro>& installed);

}  // namespace quill::app
