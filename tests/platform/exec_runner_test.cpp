#include "platform/exec_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/files.h"
#include "core/strings.h"
#include "support/temp_dir.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

Request shell(std::string script, std::vector<std::string> args = {}, std::string input = {}) {
  Request req;
  req.Program = "sh";
  req.Args = {"-c", std::move(script), "sh"};
  req.Args.insert(req.Args.end(), args.begin(), args.end());
  req.Input = std::move(input);
  return req;
}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Reads a FIFO to its end. Opening it without blocking and polling keeps a
// child that never writes from hanging the test: the guard turns it into a
// failure.
std::optional<std::string> readFifo(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 120'000) <= 0) break;  // failure guard only
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      ::close(fd);
      return out;
    } else if (errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return std::nullopt;
}

class ExecRunnerTest : public ::testing::Test {
 protected:
  fs::path fifo(const std::string& name) {
    fs::path p = dir_ / name;
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
    return p;
  }
  std::pair<Result, Status> run(const Request& req) {
    return runner_.Run(Context::background(), req);
  }

  ExecRunner runner_;
  test::TempDir dir_;
};

TEST_F(ExecRunnerTest, CapturesStreamsArgumentsAndExitStatus) {
  auto [res, st] = run(shell(R"(printf '%s|' "$@"; printf 'to err' >&2)", {"a b", "", "c'd"}));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(res.Stdout, "a b||c'd|");
  EXPECT_EQ(res.Stderr, "to err");
  EXPECT_EQ(res.ExitCode, 0);
  EXPECT_FALSE(res.Truncated);

  auto [failed, failSt] = run(shell("echo out; echo err >&2; exit 7"));
  ASSERT_FALSE(failSt);
  EXPECT_EQ(failSt.error().message(), "exit status 7");
  EXPECT_EQ(failed.ExitCode, 7);
  EXPECT_EQ(failed.Stdout, "out\n");
  EXPECT_EQ(failed.Stderr, "err\n");

  auto [killed, killedSt] = run(shell("kill -KILL $$"));
  ASSERT_FALSE(killedSt);
  EXPECT_EQ(killedSt.error().message(), "signal: killed");
  EXPECT_EQ(killed.ExitCode, -1);
}

TEST_F(ExecRunnerTest, FeedsInputWhilePumpingOutput) {
  // Larger than any pipe buffer both ways: a runner that writes all input
  // before reading output deadlocks here.
  std::string input = pattern(3 * 1024 * 1024 + 7);
  auto [res, st] = run(shell("cat; echo done >&2", {}, input));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(res.Stdout, input);
  EXPECT_EQ(res.Stderr, "done\n");

  auto [empty, emptySt] = run(shell("cat"));
  ASSERT_TRUE(emptySt);
  EXPECT_EQ(empty.Stdout, "");
}

TEST_F(ExecRunnerTest, ChildThatLeavesInputUnreadIsNoProblem) {
  std::string input = pattern(4 * 1024 * 1024);
  auto [res, st] = run(shell("exit 3", {}, input));
  EXPECT_EQ(res.ExitCode, 3);
  auto [partial, partialSt] = run(shell("head -c 5", {}, input));
  ASSERT_TRUE(partialSt) << partialSt.error().message();
  EXPECT_EQ(partial.Stdout, "abcde");
}

TEST_F(ExecRunnerTest, CapsEachStreamAtMaxCapture) {
  struct Case {
    const char* name;
    size_t stdoutBytes;
    size_t stderrBytes;
  };
  const Case cases[] = {
      {"exactly the cap", MaxCapture, 0},
      {"one byte more", MaxCapture + 1, 0},
      {"stderr only, far beyond", 10, MaxCapture + 3 * 1024 * 1024},
  };
  const std::string marker(TruncationMarker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [res, st] = run(shell("head -c \"$1\" /dev/zero; head -c \"$2\" /dev/zero >&2",
                               {std::to_string(c.stdoutBytes), std::to_string(c.stderrBytes)}));
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(res.ExitCode, 0);
    auto expected = [&](size_t n) {
      return n <= MaxCapture ? std::string(n, '\0') : std::string(MaxCapture, '\0') + marker;
    };
    EXPECT_TRUE(res.Stdout == expected(c.stdoutBytes)) << "stdout size " << res.Stdout.size();
    EXPECT_TRUE(res.Stderr == expected(c.stderrBytes)) << "stderr size " << res.Stderr.size();
    EXPECT_EQ(res.Truncated, c.stdoutBytes > MaxCapture || c.stderrBytes > MaxCapture);
  }
}

TEST_F(ExecRunnerTest, ChildSeesOnlyWslUtf8One) {
  ::setenv("wsl_utf8", "0", 1);
  auto [res, st] = run(Request{.Program = "env"});
  ::unsetenv("wsl_utf8");
  ASSERT_TRUE(st) << st.error().message();
  std::vector<std::string> seen;
  for (std::string_view line : core::split(res.Stdout, "\n")) {
    if (core::toUpperAscii(line).starts_with("WSL_UTF8=")) seen.emplace_back(line);
  }
  EXPECT_EQ(seen, std::vector<std::string>{"WSL_UTF8=1"});
  EXPECT_NE(res.Stdout.find("PATH="), std::string::npos);
}

// The child starts clean whatever the calling thread holds: a descriptor
// another thread opened without close-on-exec stays out, no signal is
// blocked, SIGPIPE is at its default, and it leads a process group of its own.
TEST_F(ExecRunnerTest, ChildStartsWithOnlyItsStreamsSignalsAtRestAndItsOwnGroup) {
  const int stray = ::open("/dev/null", O_RDONLY);  // no close-on-exec, on purpose
  ASSERT_GE(stray, 3);
  struct sigaction ignore {
  }, oldPipe{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &oldPipe), 0);
  sigset_t usr1, oldMask;
  ::sigemptyset(&usr1);
  ::sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask), 0);
  auto [res, st] =
      run(shell("ls /proc/$$/fd; grep -E '^Sig(Blk|Ign)' /proc/$$/status; "
                "read -r _ _ _ _ group _ </proc/$$/stat; [ \"$group\" = $$ ] && echo leader"));
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
  ::close(stray);
  ASSERT_TRUE(st) << st.error().message();

  const std::vector<std::string_view> lines = core::split(core::trimSpace(res.Stdout), "\n");
  ASSERT_EQ(lines.size(), 6u) << res.Stdout;
  EXPECT_EQ(std::vector<std::string_view>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string_view>{"0", "1", "2"}));
  EXPECT_EQ(lines[3], "SigBlk:\t0000000000000000");
  ASSERT_TRUE(lines[4].starts_with("SigIgn:\t")) << lines[4];
  const unsigned long ignored = std::stoul(std::string(lines[4].substr(8)), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u) << lines[4];
  EXPECT_EQ(lines[5], "leader");
}

// With SIGCHLD ignored the kernel reaps children itself and no exit status
// can be collected; a run that failed must not come back as a success.
TEST_F(ExecRunnerTest, LostExitStatusIsAnError) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
  auto [res, st] = run(shell("echo out; exit 3"));
  ::sigaction(SIGCHLD, &old, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "child ended without an exit status");
  EXPECT_EQ(res.ExitCode, -1);
  EXPECT_EQ(res.Stdout, "out\n");
}

TEST_F(ExecRunnerTest, MissingProgramIsNotFoundOtherStartFailuresAreNot) {
  fs::path notExecutable = dir_ / "script";
  ASSERT_TRUE(core::writeFileAtomic(notExecutable, "#!/bin/sh\n", {.mode = 0644}));
  struct Case {
    const char* program;
    bool detached;
    bool notFound;
  };
  const Case cases[] = {
      {"quill-no-such-program", false, true},   {"quill-no-such-program", true, true},
      {"/no/such/folder/program", false, true}, {"/no/such/folder/program", true, true},
      {notExecutable.c_str(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.detached ? " detached" : ""));
    auto [res, st] = run(Request{.Program = c.program, .Detached = c.detached});
    ASSERT_FALSE(st);
    EXPECT_EQ(res.ExitCode, -1);
    EXPECT_EQ(st.error().is(ErrorKind::NotFound), c.notFound) << st.error().message();
  }
}

TEST_F(ExecRunnerTest, DetachedStartReturnsBeforeTheChildEnds) {
  fs::path in = fifo("in");
  fs::path out = fifo("out");
  // Detached children are not bound to the token: even a cancelled one starts.
  Context cancelled = Context::background().withCancel();
  cancelled.cancel();
  Request req = shell(R"(echo noise; echo noise >&2; read line < "$1"; echo "got $line" > "$2")",
                      {in.string(), out.string()});
  req.Detached = true;
  auto [res, st] = runner_.Run(cancelled, req);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(res.ExitCode, 0);
  EXPECT_EQ(res.Stdout, "");
  EXPECT_EQ(res.Stderr, "");

  // The child waits on `in`, which nobody opened before Run returned, so it
  // was still running then. Let it finish.
  int fd = ::open(in.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(core::writeAll(fd, "go\n"));
  ::close(fd);
  EXPECT_EQ(readFifo(out), "got go\n");
}

// Runs `req` on another thread, cancels it once the child has written its
// line to `ready`, and returns what Run gave back. `onReady` sees the line
// before the cancellation.
std::pair<Result, Status> runAndCancelWhenReady(
    ExecRunner& runner, const Request& req, const fs::path& ready,
    const std::function<void(const std::string&)>& onReady = {}) {
  Context ctx = Context::background().withCancel();
  std::pair<Result, Status> got;
  std::thread worker([&] { got = runner.Run(ctx, req); });
  auto line = readFifo(ready);
  EXPECT_TRUE(line.has_value());
  if (line && onReady) onReady(*line);
  ctx.cancel();
  worker.join();
  return got;
}

TEST_F(ExecRunnerTest, CancelKillsAChildThatIgnoresTerm) {
  fs::path ready = fifo("ready");
  auto [res, st] = runAndCancelWhenReady(
      runner_, shell(R"(trap '' TERM; echo partial; echo ready > "$1"; exec sleep 600)", {ready}),
      ready);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled)) << st.error().message();
  EXPECT_EQ(res.ExitCode, -1);
  EXPECT_EQ(res.Stdout, "partial\n");
}

TEST_F(ExecRunnerTest, CancelKillsTheWholeProcessGroup) {
  // A grandchild that ignores SIGTERM and holds the output pipes open.
  fs::path ready = fifo("ready");
  int grandchild = -1;
  auto [res, st] = runAndCancelWhenReady(
      runner_, shell(R"((trap '' TERM; exec sleep 600) & echo $! > "$1"; wait)", {ready}), ready,
      [&](const std::string& line) {
        grandchild = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(line), 0));
      });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled)) << st.error().message();
  ASSERT_GE(grandchild, 0);
  // Readable once the grandchild has ended; the timeout is a failure guard.
  pollfd p{grandchild, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 120'000), 1);
  ::close(grandchild);
}

// A child that leaves a background process holding its output: the run ends
// when the child does (the deadline is only a guard against waiting for the
// straggler, which the FIFO holds until the run has returned).
TEST_F(ExecRunnerTest, ABackgroundProcessHoldingTheOutputDoesNotHoldTheRun) {
  fs::path gate = fifo("gate");
  Context ctx = Context::background().withTimeout(std::chrono::seconds(30));
  auto [res, st] = runner_.Run(ctx, shell(R"((read x < "$1"; echo late) & echo out)", {gate}));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(res.Stdout, "out\n");
  EXPECT_EQ(res.ExitCode, 0);
  int fd = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "x\n", 2), 2);
  ::close(fd);
}

TEST_F(ExecRunnerTest, DeadlineEndsTheRun) {
  Context ctx = Context::background().withTimeout(std::chrono::milliseconds(200));
  auto [res, st] = runner_.Run(ctx, shell("exec sleep 600"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::DeadlineExceeded)) << st.error().message();
  EXPECT_EQ(res.ExitCode, -1);
}

TEST_F(ExecRunnerTest, DoneContextStartsNothing) {
  Context ctx = Context::background().withCancel();
  ctx.cancel();
  fs::path marker = dir_ / "started";
  auto [res, st] = runner_.Run(ctx, shell(R"(touch "$1")", {marker}));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
  EXPECT_EQ(res.ExitCode, -1);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ExecRunnerTest, ConcurrentRunsKeepTheirOwnOutput) {
  constexpr int N = 6;
  std::vector<std::pair<Result, Status>> got(N);
  std::vector<std::thread> workers;
  for (int i = 0; i < N; ++i) {
    workers.emplace_back([&, i] {
      got[i] = run(shell("cat; echo \"$1\" >&2", {std::to_string(i)}, pattern(100'000 + i)));
    });
  }
  for (auto& w : workers) w.join();
  for (int i = 0; i < N; ++i) {
    ASSERT_TRUE(got[i].second) << got[i].second.error().message();
    EXPECT_EQ(got[i].first.Stdout, pattern(100'000 + i));
    EXPECT_EQ(got[i].first.Stderr, std::to_string(i) + "\n");
  }
}

}  // namespace
}  // namespace quill::platform
