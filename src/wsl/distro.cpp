/*
 * Maps each run state to its lower-case name, giving "unknown" for any other value too.
 */
#include "wsl/distro.h"

namespace quill::wsl {

std::string_view stateName(State s) {
  switch (s) {
    case State::Running: return "running";
    case State::Stopped: return "stopped";
    case State::Transition: return "transition";
    case State::Unknown: return "unknown";
  }
  return "unknown";
}

}  // namespace quill::wsl
