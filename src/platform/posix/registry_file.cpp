/*
 * Parses in two passes: the first turns lines into subkeys of raw values, the second turns each
 * subkey into a Registration. Subkey merging and value lookup both compare names without regard to
 * ASCII case. A value written twice keeps both entries, and lookup takes the later one. Expansion
 * happens only in the second pass, and only for values marked expandable.
 */
#include "platform/posix/registry_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "core/format.h"
#include "core/strings.h"

namespace quill::platform::posix {

namespace {

constexpr std::string_view kExpandMark = "(expand)";

struct Value {
  std::string name;
  std::string data;
  bool expandable = false;
};

struct Subkey {
  std::string name;
  std::vector<Value> values;

  const Value* value(std::string_view valueName) const {
    const Value* found = nullptr;
    for (const Value& v : values) {
      if (core::equalFoldAscii(v.name, valueName)) found = &v;  // a later write wins
    }
    return found;
  }
};

// A DWORD written in decimal; nullopt when absent or not a number, which the
// Windows reader's "not a DWORD" matches.
std::optional<unsigned long> dwordValue(const Value* v) {
  if (v == nullptr) return std::nullopt;
  std::string_view text = core::trimSpace(v->data);
  unsigned long n = 0;
  // from_chars takes no sign or leading space, hence the trim first; " 42 " gives 42, while "-1"
  // and "0x10" give nullopt, and 4294967296 fails the 32-bit bound.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n > 0xFFFFFFFFul) {
    return std::nullopt;
  }
  return n;
}

// Only spaces and tabs count as blank; an empty line is blank too.
bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

quill::Result<std::vector<Registration>> parseRegistryFile(std::string_view text,
                                                           const VariableLookup& lookup) {
  std::vector<Subkey> keys;
  Subkey* current = nullptr;
  size_t lineNo = 0;
  for (std::string_view line : core::split(text, "\n")) {
    ++lineNo;
    // Drops one CR so that CRLF files parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isBlank(line)) continue;
    // Any bracketed line of two or more characters starts a subkey, so "[]" makes a subkey with an
    // empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = line.substr(1, line.size() - 2);
      // A subkey named twice is still one subkey, listed where it first came.
      auto same = std::find_if(keys.begin(), keys.end(),
                               [&](const Subkey& k) { return core::equalFoldAscii(k.name, name); });
      // current points into keys; a later emplace_back may move the elements, but current is
      // reassigned at every header and no older pointer is kept.
      current = same != keys.end() ? &*same : &keys.emplace_back(Subkey{std::string(name), {}});
      continue;
    }
    size_t eq = line.find('=');
    // A value line before any header fails too, as it has no subkey to join.
    if (eq == std::string_view::npos || current == nullptr) {
      return fail(format("registry file line %d: expected \"[subkey]\" or \"name=value\", got %q",
                         lineNo, line),
                  ErrorKind::InvalidArgument);
    }
    std::string_view valueName = line.substr(0, eq);
    // For example "BasePath(expand)=%X%/b" stores the name "BasePath", the data "%X%/b" and
    // expandable set.
    const bool expandable = valueName.ends_with(kExpandMark);
    if (expandable) valueName.remove_suffix(kExpandMark.size());
    current->values.push_back(
        Value{std::string(valueName), std::string(line.substr(eq + 1)), expandable});
  }

  std::vector<Registration> out;
  out.reserve(keys.size());
  // Gives expandVariables a callable even without a lookup; every name then reads as unset.
  const VariableLookup none = [](std::string_view) { return std::optional<std::string>(); };
  auto stored = [&](const Value* v) -> std::string {
    if (v == nullptr) return {};
    return v->expandable ? expandVariables(v->data, lookup ? lookup : none) : v->data;
  };
  // A missing string value reads as empty, and a missing or non-numeric State as nullopt;
  // completeRegistration judges the subkey from these.
  for (const Subkey& key : keys) {
    std::string name = stored(key.value("DistributionName"));
    std::string path = plainBasePath(stored(key.value("BasePath")));
    if (!completeRegistration(name, path, dwordValue(key.value("State")))) continue;
    out.push_back(Registration{std::move(name), key.name, std::move(path)});
  }
  return out;
}

}  // namespace quill::platform::posix
