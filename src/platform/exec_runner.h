// ExecRunner: the Runner that starts real processes. On POSIX each child gets
// its own process group, which is killed (SIGKILL) when the run's Context is
// cancelled or its deadline passes. On Windows the child starts suspended
// inside a job object that ends every process in it, and the job is ended
// instead; the kill-on-close limit is lifted when a run ends normally, so
// background processes the child left behind live on, as on POSIX. Detached
// children are neither captured nor bound to the Context (on POSIX a
// background thread reaps them).
//
// Error for a finished child: none for exit status 0; otherwise "exit status
// N" with ExitCode N, or "signal: killed" and the like with ExitCode -1, or
// "child ended without an exit status" (ExitCode -1) when none could be
// collected (SIGCHLD ignored by the program, for instance). Windows exit
// codes are unsigned: the text shows N so ("exit status 3221225477"), and
// ExitCode holds the same 32 bits. When the Context is done after the child
// ends, its error (Canceled or DeadlineExceeded) replaces that error; a child
// killed that way has ExitCode -1. A program that cannot be found fails with
// ErrorKind::NotFound; other start failures carry their own kind.
//
// Like the runner it mirrors, a run lasts until the child has exited and both
// output streams are closed, so a grandchild that keeps them open keeps the
// run waiting (until the Context ends, which kills the whole group or job).
//
// `Visible` matters only on Windows: the child gets a console window of its
// own (CREATE_NEW_CONSOLE) and that console is its standard input and
// output, so `Input` is not fed and nothing is captured. Other children run
// without any window (CREATE_NO_WINDOW). On Windows `Program` is looked up
// as findExecutable does and the arguments are quoted for
// CommandLineToArgvW (command_line.h); an argument holding a NUL byte fails
// with ErrorKind::InvalidArgument.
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
