#include "platform/posix/spawn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd.h"

namespace quill::platform::posix {

namespace {

std::vector<char*> cStrings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Runs in the forked child: async-signal-safe calls only, no allocation.
[[noreturn]] void execChild(const char* path, char* const* argv, char* const* envp,
                            const ChildSetup& setup, int errorFd) {
  ::setpgid(0, 0);
  if (::dup2(setup.stdinFd, 0) < 0 || ::dup2(setup.stdoutFd, 1) < 0 ||
      ::dup2(setup.stderrFd, 2) < 0) {
    int e = errno;
    (void)!::write(errorFd, &e, sizeof e);
    ::_exit(127);
  }
  // Descriptors some other thread opened without close-on-exec must not
  // leak into the child: a stray copy of another run's pipe would keep that
  // run waiting for end of output. Best effort on kernels without it.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  ::execve(path, argv, envp);
  int e = errno;
  (void)!::write(errorFd, &e, sizeof e);
  ::_exit(127);
}

}  // namespace

std::optional<int> waitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

quill::Result<pid_t> spawnProcess(const ChildSetup& setup) {
  std::vector<char*> argv = cStrings(setup.argv);
  std::vector<char*> envp = cStrings(setup.env);
  QUILL_ASSIGN_OR_RETURN(Pipe errorPipe, makePipe());

  // No signal handler of ours may run in the child between fork and exec.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid == 0)
    execChild(setup.path.c_str(), argv.data(), envp.data(), setup, errorPipe.write.get());
  int forkErrno = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return fail(systemError("fork/exec " + setup.path, forkErrno));

  // Also set here, so the group exists whichever of us runs first.
  ::setpgid(pid, pid);
  errorPipe.write.reset();
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(errorPipe.read.get(), &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return pid;  // closed by a successful execve

  waitForChild(pid);
  if (n != static_cast<ssize_t>(sizeof childErrno)) {
    return fail(
        Error("fork/exec " + setup.path + ": lost the child's start report", ErrorKind::Io));
  }
  return fail(systemError("fork/exec " + setup.path, childErrno));
}

}  // namespace quill::platform::posix
