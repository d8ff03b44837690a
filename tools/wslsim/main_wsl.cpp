// wsl.exe: the simulated WSL command-line tool.
#include <string>
#include <vector>

#include "wslsim/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return quill::wslsim::wslMain(args);
}
