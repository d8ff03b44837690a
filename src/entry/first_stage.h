// The program's start-up on the main thread: command line, data folder, and
// (as their modules arrive) the WSL client, backend, stores, App and the GUI
// toolkit's event loop; then clean-up. Fatal errors go to the standard error
// log with the date-time prefix and end the program with status 1, skipping
// clean-up.
#pragma once

#include <span>
#include <string>

#include "entry/data_folder.h"

namespace quill::entry {

inline constexpr int FatalStatus = 1;

// Runs the program with `args` (without the program name); returns the
// process exit status. Usage and flag errors go to standard error.
int run(std::span<const std::string> args, const Places& places);

}  // namespace quill::entry
