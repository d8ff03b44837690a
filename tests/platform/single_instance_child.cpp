// The other process of the single-instance tests: claims the name given as its
// first argument (accepting every activation itself) and prints what came of
// it: "first", "handed-over" or "alone".
//
//   single_instance_child NAME [MS] [abandon | hold]
//
// MS is the time limit for the holder's answer. With "abandon" (Windows) a
// first instance ends the process at once, still holding the name; with
// "hold" (Linux) it keeps the name until its standard input ends or it is
// killed.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/single_instance.h"

using quill::platform::SingleInstance;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::chrono::milliseconds limit = quill::platform::ActivationTimeLimit;
  std::string_view mode;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "abandon" || arg == "hold") {
      mode = arg;
    } else {
      limit = std::chrono::milliseconds(std::atoi(argv[i]));
    }
  }
  SingleInstance instance = SingleInstance::claim(
      argv[1], [] { return true; }, limit);
  std::string_view said = "alone\n";
  if (instance.outcome() == SingleInstance::Outcome::First) said = "first\n";
  if (instance.outcome() == SingleInstance::Outcome::HandedOver) said = "handed-over\n";
#ifdef _WIN32
  // Past the C runtime, which would write CR LF.
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), said.data(), static_cast<DWORD>(said.size()),
              &written, nullptr);
  if (mode == "abandon") ::ExitProcess(0);
#else
  if (::write(STDOUT_FILENO, said.data(), said.size()) < 0) return 1;
  if (mode == "hold" && instance.outcome() == SingleInstance::Outcome::First) {
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
  }
#endif
  return 0;
}
