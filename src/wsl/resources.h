// Raw resource samples of running distributions: memory lines of
// /proc/meminfo, `df -h /` and /proc/loadavg, read by one shell command inside
// each distribution. Turning them into numbers and labels is the poller's job.
// Running a command starts a stopped distribution, and wsl.exe has no way to
// run one without that, so every sample is preceded by a fresh running query
// (a batch reads it again after each sample); only a stop landing in the
// moment between that query and the sample can still be undone.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quill::wsl {

struct Resources {
  std::string Memory;  // the MemTotal: and MemAvailable: lines, joined by "\n"
  std::string Disk;    // `df -h /`, trimmed
  std::string Load;    // /proc/loadavg, trimmed

  friend bool operator==(const Resources&, const Resources&) = default;
};

// Result of one batch: samples by distribution name, and the problems met
// (each "name: error", joined with "; "), or the running query's error.
struct ResourceBatch {
  std::map<std::string, Resources> ByName;
  std::string Note;
};

// Run as `sh -c` inside the distribution; the markers stand on lines of their own.
inline constexpr std::string_view ResourceCommand =
    "cat /proc/meminfo; printf '\\n__DISK__\\n'; df -h /; printf '\\n__LOAD__\\n'; cat "
    "/proc/loadavg";

}  // namespace quill::wsl
