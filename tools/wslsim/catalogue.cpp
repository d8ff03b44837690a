/*
 * Keeps a fixed table of operating-system flavors and answers lookups on it: online entries by
 * name, the flavor for any distribution name with fallbacks, and the os-release text of a flavor.
 * Every lookup scans the table in order and ignores letter case, so the first matching entry wins.
 */
#include "wslsim/catalogue.h"

#include <array>

#include "core/strings.h"

namespace quill::wslsim {

namespace {

// Order matters to flavorFor: for "fedora-custom" no name matches exactly, the first word "fedora"
// then matches the id of FedoraLinux-42 before the later Fedora entry. The generic entry must stay
// last.
constexpr std::array<OsFlavor, 14> kFlavors{{
    {"Ubuntu", "Ubuntu", "ubuntu", "24.04", "dpkg-query", 598, true},
    {"Ubuntu-24.04", "Ubuntu 24.04 LTS", "ubuntu", "24.04", "dpkg-query", 598, true},
    {"Ubuntu-22.04", "Ubuntu 22.04 LTS", "ubuntu", "22.04", "dpkg-query", 612, true},
    {"Ubuntu-20.04", "Ubuntu 20.04 LTS", "ubuntu", "20.04", "dpkg-query", 587, true},
    {"Debian", "Debian GNU/Linux", "debian", "12", "dpkg-query", 341, true},
    {"kali-linux", "Kali Linux Rolling", "kali", "2025.1", "dpkg-query", 722, true},
    {"openSUSE-Tumbleweed", "openSUSE Tumbleweed", "opensuse-tumbleweed", "", "rpm", 845, true},
    {"AlmaLinux-9", "AlmaLinux OS 9", "almalinux", "9.5", "rpm", 412, true},
    {"archlinux", "Arch Linux", "arch", "", "pacman", 164, true},
    {"FedoraLinux-42", "Fedora Linux 42", "fedora", "42", "rpm", 503, true},
    {"OracleLinux_9_5", "Oracle Linux 9.5", "ol", "9.5", "rpm", 398, true},
    // Not offered online: legacy or sideloaded distributions the sample set uses.
    {"Alpine", "Alpine Linux", "alpine", "3.21.3", "apk", 27, false},
    {"Fedora", "Fedora Linux", "fedora", "", "rpm", 503, false},
    {"QuillSim", "Quill Sim Linux", "quillsim", "1", "", 0, false},
}};

// Relies on the QuillSim entry being the table's final element.
const OsFlavor& generic() { return kFlavors.back(); }

}  // namespace

std::span<const OsFlavor> flavors() { return kFlavors; }

// Entries with online false are never returned, even on an exact name; nullptr when nothing
// matches.
const OsFlavor* onlineEntry(std::string_view name) {
  for (const auto& f : kFlavors) {
    if (f.online && core::equalFoldAscii(f.name, name)) return &f;
  }
  return nullptr;
}

const OsFlavor& flavorFor(std::string_view distroName) {
  for (const auto& f : kFlavors) {
    if (core::equalFoldAscii(f.name, distroName)) return f;
  }
  // Text before the first '-', '_' or space, or the whole name when none occurs: "Ubuntu-99.04"
  // gives "Ubuntu", which matches the first entry.
  std::string_view first = distroName.substr(0, distroName.find_first_of("-_ "));
  for (const auto& f : kFlavors) {
    if (core::equalFoldAscii(f.name, first) || core::equalFoldAscii(f.id, first)) return f;
  }
  return generic();
}

std::string osReleaseText(const OsFlavor& f) {
  std::string pretty(f.friendlyName);
  // Debian and Ubuntu override the friendly name; Ubuntu-22.04 gives "Ubuntu 22.04 LTS".
  if (f.id == "debian") pretty = "Debian GNU/Linux 12 (bookworm)";
  if (f.id == "ubuntu") pretty = "Ubuntu " + std::string(f.versionId) + " LTS";
  std::string out;
  out += "PRETTY_NAME=\"" + pretty + "\"\n";
  out += "NAME=\"" + std::string(f.friendlyName) + "\"\n";
  // Flavors with an empty versionId, such as Arch and openSUSE, get no VERSION_ID line.
  if (!f.versionId.empty()) out += "VERSION_ID=\"" + std::string(f.versionId) + "\"\n";
  out += "ID=" + std::string(f.id) + "\n";
  if (f.id == "ubuntu" || f.id == "kali") out += "ID_LIKE=debian\n";
  out += "HOME_URL=\"https://example.invalid/" + std::string(f.id) + "\"\n";
  return out;
}

}  // namespace quill::wslsim
