/*
 * Turns a program and its arguments into one Windows command line. buildCommandLine rejects quotes
 * and NUL bytes in the program name, quotes that name only when it is empty or holds a space or
 * tab, and then appends each argument after a space, as escaped by quoteArgument.
 */
#include "platform/command_line.h"

#include "core/format.h"
#include "core/strings.h"

namespace quill::platform {

std::string quoteArgument(std::string_view arg) {
  // An empty argument must still be quoted, since otherwise it would vanish and the child would
  // see one argument fewer.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out;
  out.reserve(arg.size() + 2);
  out.push_back('"');
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only right before a quote.
    size_t copies = c == '"' ? 2 * backslashes + 1 : backslashes;
    out.append(copies, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows: the trailing run must not escape it.
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

quill::Result<std::string> buildCommandLine(std::string_view program,
                                            std::span<const std::string> args) {
  if (program.find('"') != std::string_view::npos) {
    return fail(format("program name %q contains a double quote", program),
                ErrorKind::InvalidArgument);
  }
  if (core::containsNul(program)) {
    return fail(Error("program name contains a NUL byte", ErrorKind::InvalidArgument));
  }
  std::string line;
  // The program name is parsed without escapes, so plain quotes are enough; an empty name becomes
  // "" to keep its place.
  bool wrap = program.empty() || program.find_first_of(" \t") != std::string_view::npos;
  if (wrap) line.push_back('"');
  line.append(program);
  if (wrap) line.push_back('"');
  for (const std::string& arg : args) {
    if (core::containsNul(arg)) {
      return fail(Error("argument contains a NUL byte", ErrorKind::InvalidArgument));
    }
    line.push_back(' ');
    line.append(quoteArgument(arg));
  }
  return line;
}

}  // namespace quill::platform
