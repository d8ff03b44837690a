// Starting one child process with posix_spawn. glibc starts the child
// without copying our address space (a vfork-style clone), which keeps a
// start cheap however large and busy this program is: a fork would copy the
// page tables of every thread's memory and fault on each page written
// afterwards. An exec failure comes back as posix_spawn's result, so the
// caller learns that the program could not be started rather than seeing
// exit status 127.
//
// It does not capture output, wait for the child or look programs up; the
// runner does those.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quill::platform::posix {

struct ChildSetup {
  std::string path;               // what execve opens
  std::vector<std::string> argv;  // argv[0] first
  std::vector<std::string> env;   // NAME=value
  // Placed on the child's descriptors 0, 1 and 2; must all be above 2. The
  // caller keeps (and later closes) its copies.
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// Starts the child as the leader of a new process group (so killing -pid
// reaches everything it starts) with SIGPIPE at its default and no signal
// blocked. Every other descriptor of ours is closed in the child. Returns the
// pid once execve succeeded; otherwise the exec error (ENOENT gives
// ErrorKind::NotFound), with the failed child already reaped by glibc.
[[nodiscard]] quill::Result<pid_t> spawnProcess(const ChildSetup& setup);

// waitpid for `pid`, retrying on EINTR; returns the raw wait status, or
// nothing when no status can be had (the child was reaped elsewhere, for
// instance because SIGCHLD is ignored).
std::optional<int> waitForChild(pid_t pid);

}  // namespace quill::platform::posix
