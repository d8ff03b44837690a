// The `wslsim` admin command line (see docs/testing.md for its commands).
#pragma once

#include <string>
#include <vector>

namespace quill::wslsim {

// argv[0] is the program name. Returns the exit status.
int wslsimMain(const std::vector<std::string>& argv);

}  // namespace quill::wslsim
