// ExecRunner: the Runner that starts real processes. On POSIX each child gets
// its own process group, which is killed (SIGKILL) when the run's Context is
// cancelled or its deadline passes. Detached children are neither captured
// nor bound to the Context; a background thread reaps them.
//
// Error for a finished child: none for exit status 0; otherwise "exit status
// N" with ExitCode N, or "signal: killed" and the like with ExitCode -1, or
// "child ended without an exit status" (ExitCode -1) when none could be
// collected (SIGCHLD ignored by the program, for instance). When
// the Context is done after the child ends, its error (Canceled or
// DeadlineExceeded) replaces that error. A program that cannot be found fails
// with ErrorKind::NotFound; other start failures carry their own kind.
//
// Like the runner it mirrors, a run lasts until the child has exited and both
// output streams are closed, so a grandchild that keeps them open keeps the
// run waiting (until the Context ends, which kills the whole group).
//
// `Visible` matters only on Windows (a console window of its own); POSIX
// ignores it.
//
// THREAD-SAFETY: stateless; Run may be called from any number of threads at
// once.
#pragma once

#include "platform/runner.h"

namespace quill::platform {

class ExecRunner final : public Runner {
 public:
  [[nodiscard]] std::pair<Result, Status> Run(const Context& ctx, const Request& req) override;
};

}  // namespace quill::platform
