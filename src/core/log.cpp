/*
 * Builds the whole stderr line first, then writes it with a single fwrite and flushes at once.
 */
#include "core/log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/timestamps.h"

namespace quill::core {

void logLine(std::string_view text) {
  std::string line = formatLocalTime(std::time(nullptr), "%Y/%m/%d %H:%M:%S ");
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quill::core
