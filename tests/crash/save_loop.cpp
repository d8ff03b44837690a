// save_loop KIND DIR FIRST: saves generations FIRST, FIRST+1, ... of KIND's
// file in DIR for ever, writing each generation's number and a line feed to
// standard output (unbuffered) once its save has returned. The crash test
// kills it with SIGKILL.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crash/saves.h"

int main(int argc, char** argv) {
  using namespace quill;
  crash::Kind kind{};
  if (argc != 4 || !crash::kindFromName(argv[1], kind)) {
    std::fprintf(stderr, "usage: save_loop settings|actions|mirrors|wslconfig DIR FIRST\n");
    return 2;
  }
  for (long n = std::atol(argv[3]);; ++n) {
    if (auto st = crash::save(kind, argv[2], n); !st) {
      std::fprintf(stderr, "save_loop: %s\n", st.error().message().c_str());
      return 1;
    }
    std::string line = std::to_string(n) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return 1;
    }
  }
}
