/*
 * Copies the parent environment minus every WSL_UTF8 entry, matched ignoring case, and then
 * appends WSL_UTF8=1, so exactly one such entry remains.
 */
#include "platform/environment.h"

#include <algorithm>

#include "core/strings.h"

namespace quill::platform {

std::vector<std::string> childEnvironment(std::span<const std::string> parent) {
  constexpr std::string_view forced = "WSL_UTF8=";
  std::vector<std::string> env;
  env.reserve(parent.size() + 1);
  for (const std::string& entry : parent) {
    // The prefix is compared ignoring ASCII case, so "wsl_utf8=0" is dropped as well.
    bool isWslUtf8 = entry.size() >= forced.size() &&
                     core::equalFoldAscii(std::string_view(entry).substr(0, forced.size()), forced);
    if (!isWslUtf8) env.push_back(entry);
  }
  env.emplace_back("WSL_UTF8=1");
  return env;
}

}  // namespace quill::platform
