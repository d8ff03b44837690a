// Running a program inside a distribution: the command line and the
// distribution and user it selects (exec.cpp), then each system's way of
// carrying it out: for real on Linux (exec_linux.cpp), from scripted answers
// in the Windows stand-in (exec_windows.cpp).
#pragma once

#include <string>
#include <vector>

#include "wslsim/commands.h"
#include "wslsim/rootfs.h"

namespace quill::wslsim {

enum class RunMode {
  Direct,  // --exec: the program itself
  Shell,   // a command line through the user's shell
  Login,   // no command: an interactive login shell
};

struct ExecRequest {
  std::string name;
  std::string id;
  std::string user;
  std::string cwd;
  std::string shellType;
  RunMode mode = RunMode::Login;
  std::vector<std::string> command;
  bool wait = false;  // Linux: wait for the program instead of becoming it
};

// Runs `r` in `d`, which is running now, as `pw`; returns the exit status.
// On Linux it does not return once the program starts, unless `r.wait`.
int runInside(Call& c, const Distro& d, const PasswdEntry& pw, const ExecRequest& r);

// Empty when this machine lets the simulator enter a distribution (it tries
// in a child process, on an empty folder); otherwise the one-line reason,
// naming the way out. Always empty in the Windows stand-in, which enters
// nothing.
std::string whyProgramsCannotRun();

}  // namespace quill::wslsim
