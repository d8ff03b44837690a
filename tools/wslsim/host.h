// What the simulator needs from the operating system beyond the standard
// library, one implementation per system (host_posix.cpp, host_windows.cpp):
// its arguments and environment as UTF-8, raw bytes on the standard streams,
// standard input, the folder of the running program and whether a process
// still runs (for the idle stop).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wslsim/state.h"

namespace quill::wslsim {

// The command line as UTF-8, program name first.
std::vector<std::string> programArguments(int argc, char** argv);

// An environment variable as UTF-8; nullopt when it is not set.
std::optional<std::string> environmentValue(const char* name);

enum class Stream { Out, Err };
// Writes the bytes unchanged (no line-ending translation); a closed stream
// leaves nobody to tell, so failures are dropped.
void writeStream(Stream s, std::string_view bytes);

// True when standard input is a pipe or a file, so reading it to the end
// cannot wait for a person at a console.
bool standardInputIsData();
// Standard input until its end.
[[nodiscard]] Result<std::string> readStandardInput();

// The folder holding the running program; empty when it cannot be told.
std::filesystem::path programDir();

// This process as a session: its id and its start time.
Session currentSession();
// Whether the session's process still runs (the same process, not another
// that got its id since).
bool sessionAlive(const Session& s);

}  // namespace quill::wslsim
