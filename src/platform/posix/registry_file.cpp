#include "platform/posix/registry_file.h"

#include <algorithm>
#include <string>

#include "core/format.h"
#include "core/strings.h"

namespace quill::platform::posix {

namespace {

struct Subkey {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;

  const std::string* value(std::string_view valueName) const {
    const std::string* found = nullptr;
    for (const auto& [n, v] : values) {
      if (core::equalFoldAscii(n, valueName)) found = &v;  // a later write wins
    }
    return found;
  }
};

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

quill::Result<std::vector<Registration>> parseRegistryFile(std::string_view text) {
  std::vector<Subkey> keys;
  Subkey* current = nullptr;
  size_t lineNo = 0;
  for (std::string_view line : core::split(text, "\n")) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isBlank(line)) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = line.substr(1, line.size() - 2);
      // A subkey named twice is still one subkey, listed where it first came.
      auto same = std::find_if(keys.begin(), keys.end(),
                               [&](const Subkey& k) { return core::equalFoldAscii(k.name, name); });
      current = same != keys.end() ? &*same : &keys.emplace_back(Subkey{std::string(name), {}});
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || current == nullptr) {
      return fail(format("registry file line %d: expected \"[subkey]\" or \"name=value\", got %q",
                         lineNo, line),
                  ErrorKind::InvalidArgument);
    }
    current->values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }

  std::vector<Registration> out;
  out.reserve(keys.size());
  for (const Subkey& key : keys) {
    const std::string* name = key.value("DistributionName");
    const std::string* path = key.value("BasePath");
    if (name == nullptr || path == nullptr) continue;
    out.push_back(Registration{*name, key.name, *path});
  }
  return out;
}

}  // namespace quill::platform::posix
