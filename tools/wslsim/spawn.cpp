/*
 * Starts host programs with posix_spawnp, which searches PATH and passes on the parent's
 * environment, then waits for them. runProgram maps the caller's descriptors onto the child's
 * standard streams and turns the wait status into one number. captureOutput reads the child's
 * output through a pipe until end of file before waiting, so a child writing more than the pipe
 * holds never blocks forever.
 */
#include "wslsim/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.h"

extern char** environ;

namespace quill::wslsim {

Result<int> runProgram(const std::vector<std::string>& argv, SpawnIo io) {
  if (argv.empty()) return fail("no program to run", ErrorKind::InvalidArgument);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (io.in >= 0) {
    // A given descriptor is duplicated onto 0; otherwise standard input is /dev/null so the child
    // never reads the simulator's own input.
    posix_spawn_file_actions_adddup2(&actions, io.in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (io.out >= 0) posix_spawn_file_actions_adddup2(&actions, io.out, 1);
  if (io.err >= 0) posix_spawn_file_actions_adddup2(&actions, io.err, 2);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(systemError("start " + argv[0], rc));

  int status = 0;
  // The wait is retried after signal interruptions. A killed child gives 128 plus its signal, e.g.
  // SIGKILL (9) gives 137, and any other status gives 1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(systemError("wait for " + argv[0], errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

Result<std::string> captureOutput(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(systemError("pipe", errno));
  core::UniqueFd readEnd(fds[0]);
  core::UniqueFd writeEnd(fds[1]);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error is inherited, so the child's diagnostics reach the simulator's own stderr.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never see end of file.
  // O_CLOEXEC keeps both ends out of the child, while the dup2 copy on 1 stays open there.
  writeEnd.reset();
  if (rc != 0) return fail(systemError("start " + argv[0], rc));

  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(systemError("wait for " + argv[0], errno));
  }
  // A killed child or a non-zero exit discards the collected output and reports failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail(argv[0] + " failed", ErrorKind::Other);
  }
  return out;
}

}  // namespace quill::wslsim
