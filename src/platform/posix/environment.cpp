// This process's environment as the C library holds it (bytes as set).
#include "platform/environment.h"

extern char** environ;

namespace quill::platform {

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace quill::platform
