// The simulated online catalogue (what `wsl.exe --list --online` offers and
// `--install` accepts) and the operating systems the simulator can dress a
// distribution as: its /etc/os-release text and its package tool.
//
// The distributions all run the same busybox userland; only the identity
// files differ.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quill::wslsim {

struct OsFlavor {
  std::string_view name;          // install name, e.g. "Ubuntu-24.04"
  std::string_view friendlyName;  // e.g. "Ubuntu 24.04 LTS"
  std::string_view id;            // os-release ID
  std::string_view versionId;     // os-release VERSION_ID (may be empty)
  std::string_view packageTool;   // "dpkg-query", "rpm", "pacman", "apk" or ""
  int packages;                   // how many packages the tool reports
  bool online;                    // offered by --list --online
};

// Every flavor, catalogue entries first in the order --list --online prints.
std::span<const OsFlavor> flavors();
// The online entry named exactly `name` (letter case ignored).
const OsFlavor* onlineEntry(std::string_view name);
// The flavor for a distribution name: an exact name, else the name's first
// word before "-" or "_" ("Ubuntu-99.04" -> Ubuntu), else a generic one.
const OsFlavor& flavorFor(std::string_view distroName);

// The /etc/os-release text of a flavor.
std::string osReleaseText(const OsFlavor& f);

}  // namespace quill::wslsim
