// The fixture on POSIX: the environment, wsl.exe started with posix_spawn,
// and inotify for waiting on the home.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "core/unique_fd.h"
#include "support/wslsim_fixture.h"
#include "wslsim/home.h"

// The process's own environment, which wsl() copies entry by entry into the child's environment.
extern char** environ;

namespace quill::test {

namespace fs = std::filesystem;
namespace sim = quill::wslsim;

namespace {

// Counts WslSim objects alive at once. fetch_add returns the count before this one, so any nonzero
// value means another fixture already exists.
std::atomic<int> liveFixtures{0};

}  // namespace

fs::path WslSim::binDir() { return QUILL_WSLSIM_BIN_DIR; }

// The simulator's registry is the file registry.txt inside the home directory.
WslSim::WslSim() : registry_((home_ / "registry.txt").string()) {
  // The failure is only recorded, and construction carries on.
  if (liveFixtures.fetch_add(1) != 0) {
    ADD_FAILURE() << "only one WslSim may exist at a time (it owns process environment variables)";
  }
  // Feeding standard input to a wsl.exe that exits early must fail the
  // write, not kill the test.
  std::signal(SIGPIPE, SIG_IGN);

  // PATH is read before the fixture replaces it, so the old search path can be appended after
  // binDir.
  const char* path = std::getenv("PATH");
  env_.push_back(std::make_unique<ScopedEnv>(sim::HomeVariable, home_.string()));
  env_.push_back(std::make_unique<ScopedEnv>(sim::RegistryVariable, registry_));
  // binDir comes first so its wsl.exe is found before any other. For example, PATH=/usr/bin gives
  // "<binDir>:/usr/bin", while an unset or empty PATH leaves binDir alone with no stray colon.
  std::string searched = binDir().string();
  if (path != nullptr && *path != '\0') searched.append(":").append(path);
  env_.push_back(std::make_unique<ScopedEnv>("PATH", searched));
}

WslSim::~WslSim() { liveFixtures.fetch_sub(1); }

void WslSim::waitForState(const std::function<bool()>& done) const {
  // Non-blocking, so the drain loop below stops on EAGAIN instead of waiting; close-on-exec keeps
  // the descriptor out of any wsl.exe spawned meanwhile.
  core::UniqueFd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_TRUE(fd) << "inotify_init1 failed";
  // Finished writes and renames into the home wake the loop. The events' contents are never
  // inspected; they only serve as a wake-up.
  ASSERT_GE(::inotify_add_watch(fd.get(), home_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // done() is rechecked after every wake-up and after each one-second poll timeout, so a missed
  // event delays the check by at most a second.
  while (!done() && std::chrono::steady_clock::now() < guard) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      char buf[4096];
      while (::read(fd.get(), buf, sizeof buf) > 0) {
      }
    }
  }
  // Checked once more so that a state reached right at the two-minute guard still passes.
  ASSERT_TRUE(done()) << "the simulator's state never reached what the test waits for";
}

SimRun WslSim::wsl(const std::vector<std::string>& args, std::string_view input, bool utf8) const {
  SimRun result;
  std::vector<std::string> env;
  // Every inherited WSL_UTF8 entry is dropped, so the child sees the variable only when utf8 asks
  // for it.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with("WSL_UTF8=")) continue;
    env.emplace_back(*e);
  }
  if (utf8) env.emplace_back("WSL_UTF8=1");
  std::vector<char*> envp;
  // envp and argv point into env, exe and copies, which must stay alive until posix_spawn returns.
  // copies exists because the argument array needs writable char pointers.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = wslExe().string();
  std::vector<char*> argv{exe.data()};
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // O_CLOEXEC keeps every pipe end out of the child. The dup2 actions then place the child's ends
  // on 0, 1 and 2, and dup2 clears that flag on the new descriptors.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "wslsim: pipe failed";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  // Closing our copies of the child's ends lets the output pipes report end-of-file once the child
  // exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    ADD_FAILURE() << "wslsim: cannot start " << exe;
    return result;
  }

  // Feed input and drain both outputs together so no pipe fills up.
  int inFd = in[1];
  // With nothing to feed, stdin is closed at once, so the child reads end-of-file immediately.
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = out[0], errFd = err[0];
  // The loop ends only when the input is fully written or abandoned and both outputs have reached
  // end-of-file.
  while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    // The poll has no timeout. An interrupted call retries; any other error stops collecting
    // output.
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = ::write(inFd, input.data(), input.size());
        if (w > 0) input.remove_prefix(static_cast<size_t>(w));
        // Any other error drops the rest of the input. One example is EPIPE from a child that
        // already exited, which arrives as an error because SIGPIPE is ignored.
        if (w < 0 && errno != EAGAIN && errno != EINTR) input = {};
        if (input.empty()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      // revents may be POLLHUP alone; read then returns 0 and that stream is closed.
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that did not exit normally, such as one killed by a signal, reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quill::test
