/*
 * Keeps PendingRestarts in step with the distribution lists: saves mark what waits only while
 * something runs, and settle clears the marks that a list shows to have restarted.
 */
#include "app/core/pending_restart.h"

#include <algorithm>

#include "app/core/app.h"

namespace quill::app {

namespace {

bool anyRunning(const std::vector<wsl::Distro>& listed) {
  return std::any_of(listed.begin(), listed.end(),
                     [](const wsl::Distro& d) { return d.State == wsl::State::Running; });
}

}  // namespace

void PendingRestarts::wslConfigSaved(const std::vector<wsl::Distro>& listed) {
  if (anyRunning(listed)) Wsl = true;
}

void PendingRestarts::distroConfigSaved(const wsl::Distro& d) {
  if (d.State == wsl::State::Running) Distros.insert(identity(d));
}

bool PendingRestarts::waits(const wsl::Distro& d) const { return Distros.contains(identity(d)); }

bool PendingRestarts::settle(const std::vector<wsl::Distro>& listed) {
  const bool before = Wsl || !Distros.empty();
  const std::size_t count = Distros.size();
  // With nothing running, everything clears, and the result is true only if something was pending.
  if (!anyRunning(listed)) {
    Wsl = false;
    Distros.clear();
    return before;
  }
  std::erase_if(Distros, [&](const std::string& id) {
    auto it = std::find_if(listed.begin(), listed.end(),
                           [&](const wsl::Distro& d) { return identity(d) == id; });
    // Missing or Stopped counts as restarted; Wsl stays set while anything runs, and the result
    // only reports whether the set shrank.
    return it == listed.end() || it->State == wsl::State::Stopped;
  });
  return Distros.size() != count;
}

}  // namespace quill::app
