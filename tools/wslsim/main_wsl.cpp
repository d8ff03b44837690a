// wsl.exe: the simulated WSL command-line tool.
#include <string>
#include <vector>

#include "wslsim/commands.h"
#include "wslsim/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = quill::wslsim::programArguments(argc, argv);
  // Drops the program's own name so that wslMain sees only the command's arguments; an empty
  // vector is left as it is.
  if (!args.empty()) args.erase(args.begin());
  return quill::wslsim::wslMain(args);
}
