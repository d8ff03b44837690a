#include "platform/posix/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

namespace quill::platform::posix {

namespace {

std::vector<char*> cStrings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnPlan {
 public:
  SpawnPlan() {
    attrRc_ = ::posix_spawnattr_init(&attr_);
    actionsRc_ = ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnPlan() {
    if (attrRc_ == 0) ::posix_spawnattr_destroy(&attr_);
    if (actionsRc_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // 0, or the error number of the first step that failed.
  int prepare(const ChildSetup& setup) {
    if (attrRc_ != 0) return attrRc_;
    if (actionsRc_ != 0) return actionsRc_;
    sigset_t none, pipe;
    ::sigemptyset(&none);
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    for (int rc :
         {::posix_spawnattr_setflags(&attr_, flags), ::posix_spawnattr_setpgroup(&attr_, 0),
          ::posix_spawnattr_setsigmask(&attr_, &none),
          ::posix_spawnattr_setsigdefault(&attr_, &pipe),
          ::posix_spawn_file_actions_adddup2(&actions_, setup.stdinFd, 0),
          ::posix_spawn_file_actions_adddup2(&actions_, setup.stdoutFd, 1),
          ::posix_spawn_file_actions_adddup2(&actions_, setup.stderrFd, 2),
          // Descriptors some other thread opened without
          // close-on-exec must not leak into the child: a stray
          // copy of another run's pipe would keep that run waiting
          // for end of output.
          ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)}) {
      if (rc != 0) return rc;
    }
    return 0;
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  int attrRc_ = 0;
  int actionsRc_ = 0;
};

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
  SpawnPlan plan;
  if (int rc = plan.prepare(setup); rc != 0)
    return fail(systemError("fork/exec " + setup.path, rc));
  pid_t pid = -1;
  // glibc starts the child in the parent's address space (clone with
  // CLONE_VM | CLONE_VFORK) and reports a failed exec as the result.
  int rc = ::posix_spawn(&pid, setup.path.c_str(), plan.actions(), plan.attr(), argv.data(),
                         envp.data());
  if (rc != 0) return fail(systemError("fork/exec " + setup.path, rc));
  return pid;
}

}  // namespace quill::platform::posix
