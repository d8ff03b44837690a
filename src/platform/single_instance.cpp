// The instance name both systems derive from a data folder.
#include "platform/single_instance.h"

#include <cstdio>

namespace quill::platform {

std::string instanceName(std::string_view program, const std::filesystem::path& folder) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : instanceFolderKey(folder)) {
    hash ^= c;
    hash *= 0x100000001b3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(program) + "-" + hex;
}

}  // namespace quill::platform
