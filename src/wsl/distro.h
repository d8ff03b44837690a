// The records the WSL client hands to the rest of the program: one registered
// distribution (Distro) and one entry of the online catalogue (Online). They
// are plain values, copied freely between threads.
//
// Identity: two Distro records denote the same installation only when Name,
// ID and Path all agree; the client re-identifies by ID before anything
// destructive (matchDistro in capabilities.h).
#pragma once

#include <string>
#include <string_view>

namespace quill::wsl {

enum class State {
  Running,
  Stopped,
  Transition,  // installing, converting or uninstalling
  Unknown,     // the running query failed and the verbose row was missing or unreadable
};

// "running", "stopped", "transition", "unknown".
std::string_view stateName(State s);

struct Distro {
  std::string Name;  // as wsl.exe lists it
  std::string ID;    // registry GUID; empty when no registration matched
  std::string Path;  // registry base folder; empty when no registration matched
  wsl::State State = wsl::State::Unknown;
  int Version = 0;  // 1 or 2; 0 when the verbose listing had no row
  bool Default = false;

  friend bool operator==(const Distro&, const Distro&) = default;
};

struct Online {
  std::string Name;         // install name
  std::string Description;  // friendly name

  friend bool operator==(const Online&, const Online&) = default;
};

}  // namespace quill::wsl
