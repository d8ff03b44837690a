// The program's command line: the flags -demo and -data-dir, parsed with the
// rules of Go's flag package (one or two dashes, "-flag=value" or
// "-flag value", booleans also as "-demo=false"; parsing stops at the first
// non-flag argument or after "--"). Parsing is pure: it returns the flags or
// the exit status and the text for standard error, and prints nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quill::entry {

struct Flags {
  bool Demo = false;
  std::string DataDir;
  std::vector<std::string> Rest;  // arguments after the flags; unused
};

struct ParsedCommandLine {
  std::optional<Flags> flags;  // set when the program should go on
  int exitStatus = 0;          // otherwise: 0 after help, 2 after an error
  std::string errorOutput;     // otherwise: what goes to standard error
};

// `args` excludes the program name.
ParsedCommandLine parseCommandLine(std::span<const std::string> args);

// "Usage of quill-wsl:" and one entry per flag, sorted by name.
std::string usageText();

}  // namespace quill::entry
