// Starting host programs (busybox to list its applets, tar to import and
// export) from the simulator without a shell in between.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quill::wslsim {

struct SpawnIo {
  int in = -1;   // descriptor for the child's standard input; -1 = /dev/null
  int out = -1;  // standard output; -1 = inherited
  int err = -1;  // standard error; -1 = inherited
};

// Runs argv[0] (looked up on PATH) to completion; returns its exit status
// (128 + signal number when it was killed).
[[nodiscard]] Result<int> runProgram(const std::vector<std::string>& argv, SpawnIo io = {});

// Runs argv to completion and returns its standard output; a non-zero exit
// status is an error.
[[nodiscard]] Result<std::string> captureOutput(const std::vector<std::string>& argv);

}  // namespace quill::wslsim
