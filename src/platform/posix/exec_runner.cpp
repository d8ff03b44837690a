#include "platform/exec_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "platform/capped_buffer.h"
#include "platform/environment.h"
#include "platform/executables.h"
#include "platform/posix/fd.h"
#include "platform/posix/spawn.h"

namespace quill::platform {

namespace {

using posix::UniqueFd;

constexpr size_t ChunkSize = 64 * 1024;
// Kept per captured stream; the rest is read and dropped.
constexpr size_t captureLimit = MaxCapture;

// Blocks SIGPIPE on the calling thread for the life of the guard, so writing
// the child's input after it closed its end gives EPIPE instead of killing
// the whole program.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t s = sigpipeSet();
    ::pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~SigpipeBlock() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  // Consumes the SIGPIPE our own failed write left pending on this thread.
  static void discardPending() {
    sigset_t s = sigpipeSet();
    timespec zero{};
    while (::sigtimedwait(&s, nullptr, &zero) > 0) {
    }
  }

 private:
  static sigset_t sigpipeSet() {
    sigset_t s;
    ::sigemptyset(&s);
    ::sigaddset(&s, SIGPIPE);
    return s;
  }
  sigset_t old_;
};

// Woken by the Context's done-callback, which may run on another thread
// after the run has moved on; shared ownership keeps the descriptor valid.
// An eventfd: one descriptor where a pipe takes two and four more calls, on
// a path every poll takes several times.
struct Wake {
  UniqueFd fd;
  void signal() const {
    const std::uint64_t one = 1;
    (void)!::write(fd.get(), &one, sizeof one);
  }
};

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// ExitCode and error of a finished child, worded like the runner we mirror.
// Without a status nothing is known about how the child ended, so it cannot
// count as success.
std::pair<int, Status> exitOutcome(std::optional<int> waited) {
  if (!waited) return {-1, fail(Error("child ended without an exit status"))};
  int status = *waited;
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0) return {0, ok()};
    return {code, fail(Error("exit status " + std::to_string(code)))};
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = ::sigdescr_np(sig);
    std::string text = "signal: " + (name ? lowerFirst(name) : "signal " + std::to_string(sig));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return {-1, fail(Error(std::move(text)))};
  }
  return {-1, fail(Error("child ended without an exit status"))};
}

quill::Result<std::string> resolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return findExecutable(program);
}

posix::ChildSetup setupFor(const Request& req, std::string path) {
  posix::ChildSetup setup;
  setup.path = std::move(path);
  setup.argv.reserve(req.Args.size() + 1);
  setup.argv.push_back(req.Program);
  setup.argv.insert(setup.argv.end(), req.Args.begin(), req.Args.end());
  setup.env = childEnvironment(currentEnvironment());
  return setup;
}

// A descriptor that becomes readable when the child exits, or -1 on kernels
// without pidfds (then the loop polls briefly instead). Called directly:
// glibc 2.36's <sys/pidfd.h> cannot be used from C++.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

bool childHasExited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the zombie, so the pid (and group id) stays ours until
  // the final waitpid and a kill can never reach a recycled pid.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid;
}

// Reads what is available now into `into`; closes `fd` at end of stream.
void readAvailable(UniqueFd& fd, cappedBuffer& into, char* chunk) {
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, ChunkSize);
    if (n > 0) {
      into.Write(std::string_view(chunk, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    fd.reset();  // end of stream, or an error that ends it
    return;
  }
}

// Writes as much input as the pipe takes now; closes `fd` when done or when
// the child closed its end.
void writeAvailable(UniqueFd& fd, std::string_view& input) {
  while (!input.empty()) {
    ssize_t n = ::write(fd.get(), input.data(), std::min(input.size(), ChunkSize));
    if (n > 0) {
      input.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EPIPE) SigpipeBlock::discardPending();
    break;  // the child does not want (more) input
  }
  fd.reset();
}

// Pumps the child's streams until it has exited (then takes what its output
// pipes hold), killing its group first once the Context is done.
struct Pump {
  pid_t pid;
  UniqueFd in, out, err;
  std::string_view input;
  cappedBuffer stdoutBuf{.limit = captureLimit};
  cappedBuffer stderrBuf{.limit = captureLimit};

  void run(const Wake& wake) {
    if (input.empty()) in.reset();
    UniqueFd pidfd(openPidfd(pid));
    auto chunk = std::make_unique<char[]>(ChunkSize);
    bool killed = false;
    bool exited = false;
    for (;;) {
      if (!exited) exited = childHasExited(pid);
      if (exited) {
        // Everything the child wrote is in the pipes by now. A process it
        // left running in the background may hold them open for ever, so
        // take what is there rather than wait for the end of the stream.
        if (out) readAvailable(out, stdoutBuf, chunk.get());
        if (err) readAvailable(err, stderrBuf, chunk.get());
        return;
      }

      pollfd fds[5];
      nfds_t n = 0;
      int outAt = -1, errAt = -1, inAt = -1, wakeAt = -1;
      auto add = [&](int fd, short events) {
        fds[n] = pollfd{fd, events, 0};
        return static_cast<int>(n++);
      };
      if (out) outAt = add(out.get(), POLLIN);
      if (err) errAt = add(err.get(), POLLIN);
      if (in) inAt = add(in.get(), POLLOUT);
      if (!killed) wakeAt = add(wake.fd.get(), POLLIN);
      // The pidfd only wakes the loop; childHasExited decides.
      if (pidfd) add(pidfd.get(), POLLIN);
      // Without a pidfd nothing wakes the loop when the child exits.
      bool needTick = !pidfd;
      int timeoutMs = needTick ? 10 : -1;

      if (::poll(fds, n, timeoutMs) < 0) {
        if (errno == EINTR) continue;
        // Cannot wait any more: end the child, keep what was captured.
        ::kill(-pid, SIGKILL);
        killed = true;
        continue;
      }
      auto ready = [&](int at) { return at >= 0 && fds[at].revents != 0; };
      if (ready(wakeAt)) {
        ::kill(-pid, SIGKILL);
        killed = true;
      }
      if (ready(outAt)) readAvailable(out, stdoutBuf, chunk.get());
      if (ready(errAt)) readAvailable(err, stderrBuf, chunk.get());
      if (ready(inAt)) writeAvailable(in, input);
    }
  }
};

std::pair<Result, Status> startFailure(Error e) {
  Result res;
  res.ExitCode = -1;
  return {std::move(res), fail(std::move(e))};
}

std::pair<Result, Status> runAttached(const Context& ctx, const Request& req) {
  if (auto e = ctx.err()) return startFailure(*e);
  auto path = resolveProgram(req.Program);
  if (!path) return startFailure(path.error());
  auto setup = setupFor(req, std::move(*path));

  // Without input the child reads /dev/null: no pipe to make and feed.
  UniqueFd inRead, inWrite;
  if (req.Input.empty()) {
    auto devNull = posix::openDevNull();
    if (!devNull) return startFailure(devNull.error());
    inRead = std::move(*devNull);
  } else {
    auto in = posix::makePipe();
    if (!in) return startFailure(in.error());
    inRead = std::move(in->read);
    inWrite = std::move(in->write);
  }
  auto out = posix::makePipe();
  if (!out) return startFailure(out.error());
  auto err = posix::makePipe();
  if (!err) return startFailure(err.error());
  UniqueFd wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeFd) return startFailure(systemError("eventfd", errno));
  for (int fd : {inWrite.get(), out->read.get(), err->read.get()}) {
    if (fd < 0) continue;
    if (auto st = posix::setNonBlocking(fd); !st) return startFailure(st.error());
  }
  setup.stdinFd = inRead.get();
  setup.stdoutFd = out->write.get();
  setup.stderrFd = err->write.get();

  SigpipeBlock sigpipe;
  auto pid = posix::spawnProcess(setup);
  inRead.reset();
  out->write.reset();
  err->write.reset();
  if (!pid) return startFailure(pid.error());

  auto wake = std::make_shared<Wake>(Wake{std::move(wakeFd)});
  Context::Callback onDone = ctx.onDone([wake] { wake->signal(); });

  Pump pump{.pid = *pid,
            .in = std::move(inWrite),
            .out = std::move(out->read),
            .err = std::move(err->read),
            .input = req.Input};
  pump.run(*wake);
  onDone.reset();
  auto [code, outcome] = exitOutcome(posix::waitForChild(*pid));
  Result res;
  res.Stdout = pump.stdoutBuf.Bytes();
  res.Stderr = pump.stderrBuf.Bytes();
  res.ExitCode = code;
  res.Truncated = pump.stdoutBuf.truncated || pump.stderrBuf.truncated;
  if (auto e = ctx.err()) outcome = fail(*e);
  return {std::move(res), std::move(outcome)};
}

std::pair<Result, Status> runDetached(const Request& req) {
  auto path = resolveProgram(req.Program);
  if (!path) return startFailure(path.error());
  auto setup = setupFor(req, std::move(*path));

  auto devNull = posix::openDevNull();
  if (!devNull) return startFailure(devNull.error());
  UniqueFd inputWrite;
  UniqueFd inputRead;
  if (!req.Input.empty()) {
    auto in = posix::makePipe();
    if (!in) return startFailure(in.error());
    inputRead = std::move(in->read);
    inputWrite = std::move(in->write);
  }
  setup.stdinFd = inputRead ? inputRead.get() : devNull->get();
  setup.stdoutFd = devNull->get();
  setup.stderrFd = devNull->get();

  // The reaper inherits this thread's mask, so SIGPIPE stays blocked there.
  SigpipeBlock sigpipe;
  auto pid = posix::spawnProcess(setup);
  inputRead.reset();
  devNull->reset();
  if (!pid) return startFailure(pid.error());

  pid_t child = *pid;
  try {
    std::thread([child, fd = std::move(inputWrite), input = req.Input]() mutable {
      if (fd && !core::writeAll(fd.get(), input)) SigpipeBlock::discardPending();
      fd.reset();
      (void)posix::waitForChild(child);
    }).detach();
  } catch (const std::system_error& e) {
    // Without a reaper the child would stay a zombie for good.
    ::kill(-child, SIGKILL);
    (void)posix::waitForChild(child);
    return startFailure(Error(std::string("start reaper thread: ") + e.what(), ErrorKind::Io));
  }
  return {Result{}, ok()};
}

}  // namespace

std::pair<Result, Status> ExecRunner::Run(const Context& ctx, const Request& req) {
  // Visible only chooses a console window on Windows.
  if (req.Detached) return runDetached(req);
  return runAttached(ctx, req);
}

}  // namespace quill::platform
