/*
 * Turns raw registry values into what a Registration holds: it drops the long-path prefix, expands
 * %NAME% through a lookup the caller supplies, and decides whether a subkey's values are complete.
 */
#include "platform/registry_values.h"

#include "core/strings.h"

namespace quill::platform {

std::string plainBasePath(std::string_view path) {
  constexpr std::string_view longPath = "\\\\?\\";
  if (!path.starts_with(longPath)) return std::string(path);
  std::string_view rest = path.substr(longPath.size());
  if (rest.size() >= 4 && core::equalFoldAscii(rest.substr(0, 4), "UNC\\")) {
    return "\\\\" + std::string(rest.substr(4));
  }
  return std::string(rest);
}

std::string expandVariables(std::string_view text, const VariableLookup& lookup) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    // A "%" without a partner ends the loop, and the rest of the text, that "%" included, is
    // copied as written after the loop.
    if (open == std::string_view::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    std::string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    if (!name.empty()) value = lookup(name);
    // "%%" and unset names are copied as written.
    out += value ? *value : std::string(text.substr(open, close - open + 1));
    // Scanning resumes after the closing "%": in "%A%B%" with A set, A is replaced and "B%" stays
    // plain text.
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

bool completeRegistration(std::string_view name, std::string_view basePath,
                          std::optional<unsigned long> state) {
  // A subkey with no State counts as complete; only a State that is present and not 1 excludes it.
  return !name.empty() && !basePath.empty() && (!state || *state == 1);
}

}  // namespace quill::platform
