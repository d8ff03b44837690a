// The program's start-up on the main thread: command line, data folder, the
// single-instance check (a later start for a folder that a running instance
// has brings that window forward and ends with status 0), and (as their
// modules arrive) the WSL client, backend, stores, App and the GUI toolkit's
// event loop; then clean-up. Fatal errors go to the standard error
// log with the date-time prefix and end the program with status 1, skipping
// clean-up.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "entry/data_folder.h"

namespace quill::entry {

inline constexpr int FatalStatus = 1;
// The program's file name without ".exe"; single-instance names start with it.
inline constexpr std::string_view ProgramName = "quill-wsl";

// Runs the program with `args` (without the program name); returns the
// process exit status. Usage and flag errors go to standard error.
int run(std::span<const std::string> args, const Places& places);

}  // namespace quill::entry
