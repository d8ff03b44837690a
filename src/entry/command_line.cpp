/*
 * Walks the arguments once, turning leading dash arguments into Flags until the first non-flag
 * argument or "--". It returns either the flags with the remaining arguments, or an exit status
 * with the text for standard error. Usage errors append usageText and give status 2; help gives 0.
 */
#include "entry/command_line.h"

#include <string_view>

#include "core/format.h"

namespace quill::entry {

namespace {

constexpr std::string_view DemoUsage = "使用模拟数据预览界面，不访问真实 WSL";
constexpr std::string_view DataDirUsage = "指定独立应用数据目录";

// The spellings strconv.ParseBool accepts.
std::optional<bool> parseBool(std::string_view s) {
  // Only these exact spellings count, so "-demo=yes" is a usage error.
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

ParsedCommandLine usageError(const std::string& message) {
  return {std::nullopt, 2, message + "\n" + usageText()};
}

}  // namespace

std::string usageText() {
  std::string out = "Usage of quill-wsl:\n";
  // Each entry is two spaces, the flag, its value type for non-boolean flags, then the usage on an
  // indented line.
  out += "  -data-dir string\n    \t";
  out += DataDirUsage;
  out += "\n  -demo\n    \t";
  out += DemoUsage;
  out += "\n";
  return out;
}

ParsedCommandLine parseCommandLine(std::span<const std::string> args) {
  Flags flags;
  size_t i = 0;
  while (i < args.size()) {
    std::string_view arg = args[i];
    // A lone "-" or a word without a dash is the first positional argument; it and everything
    // after it go to Rest.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags and is dropped
        ++i;
        break;
      }
    }
    ++i;
    std::string_view name = arg.substr(dashes);
    // "---demo" leaves the name "-demo" and "-=x" leaves "=x"; both are rejected.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return usageError("bad flag syntax: " + std::string(arg));
    }
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "-data-dir=a=b" sets DataDir to "a=b".
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    // A boolean flag never takes the next argument: "-demo false" sets Demo and stops at "false",
    // which lands in Rest.
    if (name == "demo") {
      if (!value) {
        flags.Demo = true;
        continue;
      }
      std::optional<bool> b = parseBool(*value);
      if (!b) {
        return usageError(format("invalid boolean value %q for -%s: parse error", *value, name));
      }
      flags.Demo = *b;
    } else if (name == "data-dir") {
      if (!value) {
        if (i == args.size()) return usageError(format("flag needs an argument: -%s", name));
        value = args[i++];  // taken even when it starts with a dash
      }
      flags.DataDir = std::string(*value);
    } else if (name == "h" || name == "help") {
      return {std::nullopt, 0, usageText()};
    } else {
      return usageError(format("flag provided but not defined: -%s", name));
    }
  }
  flags.Rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return {std::move(flags), 0, {}};
}

}  // namespace quill::entry
