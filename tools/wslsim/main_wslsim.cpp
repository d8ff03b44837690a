// wslsim: seeds and switches the simulated WSL.
#include <string>
#include <vector>

#include "wslsim/wslsim_cli.h"

int main(int argc, char** argv) {
  return quill::wslsim::wslsimMain(std::vector<std::string>(argv, argv + argc));
}
