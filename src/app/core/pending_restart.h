// Saved configuration that WSL has not applied yet. `.wslconfig` applies
// once the WSL virtual machine restarts (after `wsl --shutdown`, or a few
// seconds with no distribution running); a distribution's wsl.conf once
// that distribution restarts. A save marks what waits (only while something
// runs: otherwise the next start applies it anyway), and each list the
// poller brings clears what it shows has restarted.
//
// THREAD-SAFETY: plain values; App's copy belongs to the UI thread.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wsl/distro.h"

namespace quill::app {

struct PendingRestarts {
  bool Wsl = false;  // .wslconfig saved while WSL ran
  // Installation identities whose wsl.conf was saved while they ran.
  std::set<std::string, std::less<>> Distros;

  // A save of .wslconfig while `listed` shows something running.
  void wslConfigSaved(const std::vector<wsl::Distro>& listed);
  // A save of `d`'s wsl.conf while it ran.
  void distroConfigSaved(const wsl::Distro& d);
  bool waits(const wsl::Distro& d) const;
  // Forgets what `listed` shows restarted: everything once nothing runs, a
  // distribution once it is stopped or gone. True when anything was cleared.
  bool settle(const std::vector<wsl::Distro>& listed);
};

}  // namespace quill::app
