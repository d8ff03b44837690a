// Lifecycle commands and launchers: what App::AskLifecycle, runLifecycle and
// Launch (lifecycle.cpp, declared in app.h) take. The destructive operations
// ask first through a confirmation (confirm.h).
//
// THREAD-SAFETY: plain values and pure functions.
#pragma once

#include <optional>
#include <string_view>

namespace quill::app {

enum class LifecycleOp { Start, Stop, Restart, Default, Unregister, Shutdown };

// An operation between the click and the list that shows its effect: Ended
// once the backend answered with success, until the next list arrives.
struct LifecycleRun {
  LifecycleOp Op = LifecycleOp::Start;
  bool Ended = false;
};

// The backend's name of the operation (the client's, wsl/lifecycle.h):
// "start", "stop", "restart", "default", "unregister", "shutdown".
std::string_view toName(LifecycleOp op);
// The operation of that name; none for an unknown name.
std::optional<LifecycleOp> lifecycleOpNamed(std::string_view name);

// The programs a launcher opens on a distribution.
enum class LaunchKind { Terminal, Explorer, IDE };

// The backend's name of the launcher (wsl/launch.h): "terminal",
// "explorer", "ide".
std::string_view toName(LaunchKind kind);

}  // namespace quill::app
