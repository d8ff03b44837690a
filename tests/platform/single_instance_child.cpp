// The later start of the Windows single-instance tests: claims the name given
// as its first argument (accepting every activation itself) and prints what
// came of it: "first", "handed-over" or "alone".
//
//   single_instance_child NAME [MS] [abandon]
//
// MS is the time limit for the holder's answer; with "abandon" a first
// instance ends the process at once, still holding the name.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/single_instance.h"

using quill::platform::SingleInstance;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::chrono::milliseconds limit = quill::platform::ActivationTimeLimit;
  bool abandon = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "abandon") {
      abandon = true;
    } else {
      limit = std::chrono::milliseconds(std::atoi(argv[i]));
    }
  }
  SingleInstance instance = SingleInstance::claim(
      argv[1], [] { return true; }, limit);
  std::string_view said = "alone\n";
  if (instance.outcome() == SingleInstance::Outcome::First) said = "first\n";
  if (instance.outcome() == SingleInstance::Outcome::HandedOver) said = "handed-over\n";
  // Past the C runtime, which would write CR LF.
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), said.data(), static_cast<DWORD>(said.size()),
              &written, nullptr);
  if (abandon) ::ExitProcess(0);
  return 0;
}
