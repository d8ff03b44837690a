// What App knows of WSL as a whole rather than of one distribution: the
// versions `wsl.exe --version` reports. A details load brings the text
// (details_controller.cpp); the status bar and the system-information card
// show what it named.
//
// THREAD-SAFETY: plain values and pure functions; App's copy belongs to the
// UI thread.
#pragma once

#include <string>
#include <string_view>

namespace quill::app {

struct WSLVersions {
  std::string WSL;
  std::string Kernel;
  std::string Windows;
  friend bool operator==(const WSLVersions&, const WSLVersions&) = default;
};

// The first WSL, kernel and Windows versions named in `wsl.exe --version`
// output (English or Chinese); keys are split off at ":" or the full-width
// "：", whichever comes first.
WSLVersions parseWSLVersions(std::string_view text);

struct SystemState {
  // From the latest details load that brought a version text; empty before.
  WSLVersions Versions;
};

}  // namespace quill::app
