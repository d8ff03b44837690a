// Run-state and registration changes of one distribution: start, stop,
// restart, set as default, unregister, and shutting WSL down as a whole. The
// operations are Client members (Client::Lifecycle in client.h); this header
// holds the operation names.
//
// Nothing here waits for a distribution to reach a state: wsl.exe returns
// once it has acted, and callers refresh their listing afterwards. A start
// is bound by Client::BootTimeout, every other timed step by Client::Timeout.
#pragma once

#include <string_view>

namespace quill::wsl {

inline constexpr std::string_view LifecycleStart = "start";
inline constexpr std::string_view LifecycleStop = "stop";
inline constexpr std::string_view LifecycleRestart = "restart";
inline constexpr std::string_view LifecycleDefault = "default";
inline constexpr std::string_view LifecycleUnregister = "unregister";
inline constexpr std::string_view LifecycleShutdown = "shutdown";

}  // namespace quill::wsl
