// The standard error log: start-up problems and fatal errors only. Each line
// is prefixed by the local date and time ("2026/12/16 21:13:37 ").
#pragma once

#include <string_view>

namespace quill::core {

// Writes one line (prefix, text, line feed) to standard error.
void logLine(std::string_view text);

}  // namespace quill::core
