// wslsim: seeds and switches the simulated WSL.
#include "wslsim/host.h"
#include "wslsim/wslsim_cli.h"

int main(int argc, char** argv) {
  return quill::wslsim::wslsimMain(quill::wslsim::programArguments(argc, argv));
}
