// The other process of the Linux single-instance tests: claims the name given
// as its first argument (accepting every activation itself) and prints what
// came of it: "first", "handed-over" or "alone".
//
//   posix_single_instance_child NAME [MS] [hold]
//
// MS is the time limit for the holder's answer; with "hold" a first instance
// keeps the name until its standard input ends (or it is killed).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/single_instance.h"

using quill::platform::SingleInstance;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::chrono::milliseconds limit = quill::platform::ActivationTimeLimit;
  bool hold = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "hold") {
      hold = true;
    } else {
      limit = std::chrono::milliseconds(std::atoi(argv[i]));
    }
  }
  SingleInstance instance = SingleInstance::claim(
      argv[1], [] { return true; }, limit);
  std::string_view said = "alone\n";
  if (instance.outcome() == SingleInstance::Outcome::First) said = "first\n";
  if (instance.outcome() == SingleInstance::Outcome::HandedOver) said = "handed-over\n";
  if (::write(STDOUT_FILENO, said.data(), said.size()) < 0) return 1;
  if (hold && instance.outcome() == SingleInstance::Outcome::First) {
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
  }
  return 0;
}
