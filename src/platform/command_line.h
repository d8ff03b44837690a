// The command line a Windows process receives: one string that the child
// splits back into arguments by the rules of CommandLineToArgvW (and of the
// C runtime's argv parser, which agrees on everything produced here). Pure
// text work, so every platform's tests check the table of cases.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::platform {

// `arg` as one argument: unchanged when it is non-empty and holds no space,
// tab, line break, vertical tab or double quote; otherwise wrapped in double
// quotes, with each quote escaped by a backslash and each run of backslashes
// that ends up before a quote doubled.
std::string quoteArgument(std::string_view arg);

// `program` followed by `args`, separated by single spaces. The program name
// is parsed by simpler rules (up to the next quote, no escapes), so it is
// wrapped in quotes when it is empty or holds a space or tab, and may not
// itself hold a double quote. Fails with ErrorKind::InvalidArgument for such
// a quote or for a NUL byte anywhere, which would cut the line short.
[[nodiscard]] quill::Result<std::string> buildCommandLine(std::string_view program,
                                                          std::span<const std::string> args);

}  // namespace quill::platform
