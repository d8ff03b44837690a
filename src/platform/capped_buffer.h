// The capture buffer of one output stream of a child process: keeps at most
// `limit` bytes and silently drops the rest, so a runaway command can neither
// exhaust memory nor stall on a full pipe. It does no I/O itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill::platform {

struct cappedBuffer {
  std::string buf;
  size_t limit = 0;
  bool truncated = false;  // set once anything was dropped

  // Keeps what fits and always reports the whole chunk as taken.
  size_t Write(std::string_view chunk);
  // The held bytes, followed by TruncationMarker when something was dropped.
  std::string Bytes() const;
};

}  // namespace quill::platform
