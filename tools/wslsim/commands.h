// The simulated wsl.exe: its command line, the texts it prints and what each
// command does to the simulator home. `wslMain` is the whole program; the
// command functions below are its parts, each returning the exit status.
//
// Failures print a WSL-like message ending in an "Error code: ..." line on
// standard error and exit with status 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wslsim/home.h"
#include "wslsim/output.h"
#include "wslsim/state.h"

namespace quill::wslsim {

inline constexpr int ExitFailure = 1;
// What wsl.exe exits with when nothing is installed: -1, read by Windows as
// 4294967295 and by a Linux parent as 255.
inline constexpr int ExitNoDistributions = -1;

// What a command needs: the home, the console and the state read at start.
struct Call {
  const Home& home;
  Console& console;
  State state;
};

// The whole program: faults first, then the command.
int wslMain(const std::vector<std::string>& args);

// Prints `message` and "Error code: " `code` on standard error; returns ExitFailure.
int failWith(Call& c, std::string_view message, std::string_view code);
int invalidArgument(Call& c, std::string_view arg);
int distroNotFound(Call& c);
int noDistributions(Call& c);
void succeeded(Call& c);

// Listing and information (listing.cpp).
int listCommand(Call& c, const std::vector<std::string>& args);
int helpCommand(Call& c);
int versionCommand(Call& c);
int statusCommand(Call& c);
std::string helpText(const Switches& w);

// Changes (manage.cpp).
int terminateCommand(Call& c, const std::vector<std::string>& args);
int shutdownCommand(Call& c, const std::vector<std::string>& args);
int setDefaultCommand(Call& c, const std::vector<std::string>& args);
int unregisterCommand(Call& c, const std::vector<std::string>& args);
int setVersionCommand(Call& c, const std::vector<std::string>& args);
int setDefaultVersionCommand(Call& c, const std::vector<std::string>& args);
int manageCommand(Call& c, const std::vector<std::string>& args);
int installCommand(Call& c, const std::vector<std::string>& args);

// Archives (archive.cpp).
int importCommand(Call& c, const std::vector<std::string>& args);
int exportCommand(Call& c, const std::vector<std::string>& args);

// Running programs inside a distribution (exec.cpp). Does not return when
// the program starts.
int execCommand(Call& c, const std::vector<std::string>& args);

}  // namespace quill::wslsim
