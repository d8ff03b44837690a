// Facts about one distribution that the list does not carry: its virtual
// disk file and capacity, the WSL version text, and a fastfetch-style system
// summary collected by a shell script inside the running distribution.
// Collecting the summary never starts a stopped distribution. The gathering
// operations are Client members (client.h); this header holds the records,
// the script and the pure helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::wsl {

struct FastfetchInfo {
  std::string User, Host, OS, OSID, Kernel, Uptime, Shell, CPU, LocalIP, Packages;
  bool Live = false;  // collected from the running distribution

  friend bool operator==(const FastfetchInfo&, const FastfetchInfo&) = default;
};

struct DetailInfo {
  std::string ID;
  std::string Path;  // installation folder (registry base path)
  std::string VHDPath;
  std::string WSLVersion;  // trimmed `wsl.exe --version`; empty when that failed
  std::string LinuxOS;     // filled by the caller from Fetch
  int64_t VHDBytes = 0;
  bool VHDKnown = false;
  int64_t VHDCapacity = 0;
  bool VHDCapacityKnown = false;
  FastfetchInfo Fetch;  // filled by the caller
};

// The summary script, run as `sh -c` inside the distribution. It prints
// KEY=value lines and always exits 0; each tool it uses may be missing.
extern const std::string_view FastfetchScript;

// KEY=value lines to a record with Live set; unknown keys are ignored.
FastfetchInfo ParseFastfetch(std::string_view text);

struct VHDFile {
  std::string path;
  int64_t size = 0;
};

// The distribution's disk in `dir`: the largest *.vhdx / *.vhd regular file
// that is not swap.vhdx / swap.vhd, the first by name among equal sizes.
// An absent folder is "nothing found"; only other listing failures are errors.
[[nodiscard]] Result<std::optional<VHDFile>> findVHD(const std::filesystem::path& dir);

}  // namespace quill::wsl
