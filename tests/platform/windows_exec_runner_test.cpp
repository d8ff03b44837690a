// ExecRunner on Windows, driven through windows_child.exe (built beside this
// test). Hand-offs with a running child go through named pipes this test
// serves, never through sleeps.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/strings.h"
#include "core/windows/win32.h"
#include "platform/exec_runner.h"
#include "platform/windows/handle.h"
#include "windows_scoped_variable.h"

namespace quill::platform {
namespace {

using core::utf8FromWide;
using core::wideFromUtf8;
using windows::UniqueHandle;

// Failure guard for hand-offs only; a healthy run never comes near it.
constexpr DWORD GuardMs = 120'000;

std::string childPath() {
  wchar_t self[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path.resize(path.find_last_of(L"\\/") + 1);
  return utf8FromWide(path + L"windows_child.exe");
}

Request child(std::vector<std::string> args, std::string input = {}) {
  return Request{.Program = childPath(), .Args = std::move(args), .Input = std::move(input)};
}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// One end of a hand-off: a named pipe this process serves and a child
// connects to by name.
class TestPipe {
 public:
  TestPipe() {
    static std::atomic<int> counter{0};
    name_ = "\\\\.\\pipe\\quill-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    pipe_.reset(::CreateNamedPipeW(
        wideFromUtf8(name_).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    EXPECT_TRUE(pipe_) << "CreateNamedPipeW failed: " << ::GetLastError();
    event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  const std::string& name() const { return name_; }

  // Waits for the child to connect, then reads one line; nullopt when the
  // child never does.
  std::optional<std::string> readLine() {
    if (!connect()) return std::nullopt;
    std::string line;
    char c = 0;
    while (transfer([&](OVERLAPPED* ov) { return ::ReadFile(pipe_.get(), &c, 1, nullptr, ov); })) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return std::nullopt;
  }
  bool writeLine(const std::string& text) {
    if (!connect()) return false;
    std::string line = text + "\n";
    return transfer([&](OVERLAPPED* ov) {
      return ::WriteFile(pipe_.get(), line.data(), static_cast<DWORD>(line.size()), nullptr, ov);
    });
  }

 private:
  bool connect() {
    if (connected_) return true;
    OVERLAPPED ov{};
    ov.hEvent = event_.get();
    if (!::ConnectNamedPipe(pipe_.get(), &ov)) {
      DWORD e = ::GetLastError();
      if (e == ERROR_IO_PENDING) {
        if (!finish(ov)) return false;
      } else if (e != ERROR_PIPE_CONNECTED) {
        return false;
      }
    }
    connected_ = true;
    return true;
  }
  template <class Op>
  bool transfer(Op op) {
    OVERLAPPED ov{};
    ov.hEvent = event_.get();
    if (!op(&ov) && ::GetLastError() != ERROR_IO_PENDING) return false;
    return finish(ov);
  }
  bool finish(OVERLAPPED& ov) {
    DWORD n = 0;
    if (::WaitForSingleObject(event_.get(), GuardMs) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe_.get(), &ov);
      ::GetOverlappedResult(pipe_.get(), &ov, &n, TRUE);
      return false;
    }
    return ::GetOverlappedResult(pipe_.get(), &ov, &n, FALSE) != 0;
  }

  std::string name_;
  UniqueHandle pipe_;
  UniqueHandle event_;
  bool connected_ = false;
};

class WindowsExecRunnerTest : public ::testing::Test {
 protected:
  std::pair<Result, Status> run(const Request& req) {
    return runner_.Run(Context::background(), req);
  }
  ExecRunner runner_;
};

TEST_F(WindowsExecRunnerTest, EveryArgumentArrivesAsItWasGiven) {
  const std::vector<std::string> args = {
      "plain",
      "",
      "two words",
      "tab\there",
      "say \"hi\"",
      "\"",
      "\"\"",
      "trailing\\",
      "trailing space\\",
      "C:\\Program Files\\",
      "\\\\server\\share\\",
      "back\\\\\"quote",
      "a\\\\b",
      "line\nbreak",
      "中文 参数",
      "ünïcødé",
      "🙂",
      "%PATH%",
      "^&|<>()",
      " ",
  };
  std::vector<std::string> argv = {"args"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto [res, st] = run(child(argv));
  ASSERT_TRUE(st) << st.error().message() << " " << res.Stderr;
  std::vector<std::string> seen;
  std::string_view rest = res.Stdout;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    ASSERT_NE(end, std::string_view::npos);
    seen.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  EXPECT_EQ(seen, args);
}

TEST_F(WindowsExecRunnerTest, CapturesStreamsAndExitStatus) {
  auto [res, st] = run(child({"echo", "to out", "to err", "0"}));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(res.Stdout, "to out");
  EXPECT_EQ(res.Stderr, "to err");
  EXPECT_EQ(res.ExitCode, 0);
  EXPECT_FALSE(res.Truncated);

  struct Case {
    const char* code;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"7", 7, "exit status 7"},
      {"3221225477", static_cast<int>(0xC0000005u), "exit status 3221225477"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto [failed, failSt] = run(child({"echo", "out", "err", c.code}));
    ASSERT_FALSE(failSt);
    EXPECT_EQ(failSt.error().message(), c.message);
    EXPECT_EQ(failed.ExitCode, c.exitCode);
    EXPECT_EQ(failed.Stdout, "out");
    EXPECT_EQ(failed.Stderr, "err");
  }
}

TEST_F(WindowsExecRunnerTest, FeedsInputWhilePumpingOutput) {
  // Larger than any pipe buffer both ways: a runner that writes all input
  // before reading output deadlocks here.
  std::string input = pattern(3 * 1024 * 1024 + 7);
  auto [res, st] = run(child({"cat"}, input));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(res.Stdout == input) << "stdout size " << res.Stdout.size();
  EXPECT_EQ(res.Stderr, "done\n");

  auto [empty, emptySt] = run(child({"cat"}));
  ASSERT_TRUE(emptySt) << emptySt.error().message();
  EXPECT_EQ(empty.Stdout, "");

  // A child that leaves its input unread still ends the run.
  auto [unread, unreadSt] = run(child({"echo", "", "", "3"}, pattern(4 * 1024 * 1024)));
  EXPECT_EQ(unread.ExitCode, 3);
}

TEST_F(WindowsExecRunnerTest, CapsEachStreamAtMaxCapture) {
  struct Case {
    const char* name;
    size_t stdoutBytes;
    size_t stderrBytes;
  };
  const Case cases[] = {
      {"both large, within the cap", MaxCapture, MaxCapture - 1},
      {"stdout one byte more", MaxCapture + 1, 10},
      {"stderr far beyond", 10, MaxCapture + 3 * 1024 * 1024},
  };
  const std::string marker(TruncationMarker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [res, st] =
        run(child({"spew", std::to_string(c.stdoutBytes), std::to_string(c.stderrBytes)}));
    ASSERT_TRUE(st) << st.error().message();
    auto expected = [&](size_t n) {
      return n <= MaxCapture ? std::string(n, 'x') : std::string(MaxCapture, 'x') + marker;
    };
    EXPECT_TRUE(res.Stdout == expected(c.stdoutBytes)) << "stdout size " << res.Stdout.size();
    EXPECT_TRUE(res.Stderr == expected(c.stderrBytes)) << "stderr size " << res.Stderr.size();
    EXPECT_EQ(res.Truncated, c.stdoutBytes > MaxCapture || c.stderrBytes > MaxCapture);
  }
}

TEST_F(WindowsExecRunnerTest, ChildSeesOnlyWslUtf8One) {
  test::ScopedVariable lower(L"wsl_utf8", L"0");
  test::ScopedVariable wide(L"QUILL_TEST_中文", L"值");
  auto [res, st] = run(child({"env"}));
  ASSERT_TRUE(st) << st.error().message();
  std::vector<std::string> seen;
  bool wideSeen = false;
  for (std::string_view line : core::split(res.Stdout, "\n")) {
    if (core::toUpperAscii(line).starts_with("WSL_UTF8=")) seen.emplace_back(line);
    if (line == "QUILL_TEST_中文=值") wideSeen = true;
  }
  EXPECT_EQ(seen, std::vector<std::string>{"WSL_UTF8=1"});
  EXPECT_TRUE(wideSeen) << res.Stdout;
}

TEST_F(WindowsExecRunnerTest, MissingProgramIsNotFound) {
  for (bool detached : {false, true}) {
    for (const char* program : {"quill-no-such-program", "C:\\no\\such\\folder\\program.exe"}) {
      SCOPED_TRACE(std::string(program) + (detached ? " detached" : ""));
      auto [res, st] = run(Request{.Program = program, .Detached = detached});
      ASSERT_FALSE(st);
      EXPECT_EQ(res.ExitCode, -1);
      EXPECT_TRUE(st.error().is(ErrorKind::NotFound)) << st.error().message();
    }
  }
}

TEST_F(WindowsExecRunnerTest, VisibleChildWritesToItsOwnConsole) {
  Request req = child({"echo", "on the console", "", "5"}, "not fed");
  req.Visible = true;
  auto [res, st] = run(req);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "exit status 5");
  EXPECT_EQ(res.ExitCode, 5);
  EXPECT_EQ(res.Stdout, "");
}

TEST_F(WindowsExecRunnerTest, DoneContextStartsNothing) {
  Context ctx = Context::background().withCancel();
  ctx.cancel();
  TestPipe pipe;
  auto [res, st] = runner_.Run(ctx, child({"hang", pipe.name()}));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
  EXPECT_EQ(res.ExitCode, -1);
}

TEST_F(WindowsExecRunnerTest, DetachedStartReturnsBeforeTheChildEnds) {
  TestPipe pipe;
  // Detached children are not bound to the token: even a cancelled one starts.
  Context cancelled = Context::background().withCancel();
  cancelled.cancel();
  Request req = child({"relay", pipe.name()}, "fed");
  req.Detached = true;
  auto [res, st] = runner_.Run(cancelled, req);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(res.ExitCode, 0);
  EXPECT_EQ(res.Stdout, "");

  // The child waits for a line only sent now, so it was still running when
  // Run returned; its input was fed all the same.
  ASSERT_TRUE(pipe.writeLine("go"));
  EXPECT_EQ(pipe.readLine(), "got go after fed");
}

// An inheritable handle made elsewhere in the process (by a library, or
// passed down by whoever started us) must not reach a detached child, with a
// console of its own or without.
TEST_F(WindowsExecRunnerTest, DetachedChildInheritsNoStrayHandle) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle mapping(
      ::CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0, 4096, nullptr));
  ASSERT_TRUE(mapping);
  void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  std::memcpy(view, "quill-inherit", 13);
  ::UnmapViewOfFile(view);
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(mapping.get()));

  // The probe sees the handle when it is inherited.
  {
    TestPipe pipe;
    std::wstring line =
        wideFromUtf8("\"" + childPath() + "\" inherits " + handle + " " + pipe.name());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(wideFromUtf8(childPath()).c_str(), line.data(), nullptr, nullptr,
                                 TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ASSERT_EQ(pipe.readLine(), "inherited");
  }

  for (bool visible : {false, true}) {
    SCOPED_TRACE(visible ? "visible" : "hidden");
    TestPipe pipe;
    Request req = child({"inherits", handle, pipe.name()});
    req.Detached = true;
    req.Visible = visible;
    auto [res, st] = run(req);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(pipe.readLine(), "clean");
  }
}

// Starts a detached child from inside a job that ends its processes when it
// is closed (as a debugger or an IDE's terminal may hold us) and exits with
// 10 when the child is in that job, 11 when it is not, 2 (with a message)
// when something failed. Runs in a death test's process: a process never
// leaves a job.
[[noreturn]] void detachInsideJob(DWORD allowance) {
  auto failWith = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::_Exit(2);
  };
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | allowance;
  if (job == nullptr ||
      !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
    failWith("job set-up failed: " + std::to_string(::GetLastError()));
  }
  TestPipe pipe;
  Request req = child({"hang", pipe.name()});
  req.Detached = true;
  auto [res, st] = ExecRunner().Run(Context::background(), req);
  if (!st) failWith(st.error().message());
  auto pid = pipe.readLine();
  if (!pid) failWith("the child never reported");
  HANDLE process =
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, std::stoul(*pid));
  if (process == nullptr) failWith("OpenProcess failed: " + std::to_string(::GetLastError()));
  BOOL inJob = FALSE;
  BOOL asked = ::IsProcessInJob(process, job, &inJob);
  DWORD error = ::GetLastError();
  ::TerminateProcess(process, 0);
  if (!asked) failWith("IsProcessInJob failed: " + std::to_string(error));
  std::_Exit(inJob ? 10 : 11);
}

TEST(WindowsExecRunnerJobTest, DetachedChildLeavesAJobThatLetsItGo) {
  EXPECT_EXIT(detachInsideJob(JOB_OBJECT_LIMIT_BREAKAWAY_OK), testing::ExitedWithCode(11), "");
}

TEST(WindowsExecRunnerJobTest, DetachedChildStartsInAJobThatKeepsIt) {
  EXPECT_EXIT(detachInsideJob(0), testing::ExitedWithCode(10), "");
}

// Runs `req` on another thread, cancels it once the child has written its
// line to `pipe`, and returns what Run gave back. `onReady` sees the line
// before the cancellation.
std::pair<Result, Status> runAndCancelWhenReady(
    ExecRunner& runner, const Request& req, TestPipe& pipe,
    const std::function<void(const std::string&)>& onReady = {}) {
  Context ctx = Context::background().withCancel();
  std::pair<Result, Status> got;
  std::thread worker([&] { got = runner.Run(ctx, req); });
  auto line = pipe.readLine();
  EXPECT_TRUE(line.has_value());
  if (line && onReady) onReady(*line);
  ctx.cancel();
  worker.join();
  return got;
}

TEST_F(WindowsExecRunnerTest, CancelKeepsTheOutputSoFar) {
  TestPipe pipe;
  auto [res, st] = runAndCancelWhenReady(runner_, child({"hang", pipe.name()}), pipe);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled)) << st.error().message();
  EXPECT_EQ(res.ExitCode, -1);
  EXPECT_EQ(res.Stdout, "waiting\n");
}

TEST_F(WindowsExecRunnerTest, CancelEndsTheWholeProcessTree) {
  // The grandchild holds the output pipes open, so only ending it ends the run.
  TestPipe pipe;
  UniqueHandle grandchild;
  auto [res, st] = runAndCancelWhenReady(
      runner_, child({"tree", pipe.name()}), pipe, [&](const std::string& line) {
        grandchild.reset(::OpenProcess(SYNCHRONIZE, FALSE, std::stoul(line)));
      });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled)) << st.error().message();
  EXPECT_EQ(res.ExitCode, -1);
  ASSERT_TRUE(grandchild);
  // Signalled once the grandchild has ended; the timeout is a failure guard.
  EXPECT_EQ(::WaitForSingleObject(grandchild.get(), GuardMs), WAIT_OBJECT_0);
}

TEST_F(WindowsExecRunnerTest, ANormalEndLeavesBackgroundProcessesRunning) {
  auto [res, st] = run(child({"spawn"}));
  ASSERT_TRUE(st) << st.error().message();
  UniqueHandle grandchild(
      ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(res.Stdout)));
  ASSERT_TRUE(grandchild);
  EXPECT_EQ(::WaitForSingleObject(grandchild.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ::TerminateProcess(grandchild.get(), 0);
}

TEST_F(WindowsExecRunnerTest, DeadlineEndsTheRun) {
  Context ctx = Context::background().withTimeout(std::chrono::milliseconds(200));
  auto [res, st] = runner_.Run(ctx, child({"hang"}));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::DeadlineExceeded)) << st.error().message();
  EXPECT_EQ(res.ExitCode, -1);
}

TEST_F(WindowsExecRunnerTest, ConcurrentRunsKeepTheirOwnOutput) {
  // Each run's pipes must reach its own child only: a pipe inherited by a
  // neighbour would keep that run waiting for end of output.
  constexpr int N = 6;
  std::vector<std::pair<Result, Status>> got(N);
  std::vector<std::thread> workers;
  for (int i = 0; i < N; ++i) {
    workers.emplace_back([&, i] { got[i] = run(child({"cat"}, pattern(100'000 + i))); });
  }
  for (auto& w : workers) w.join();
  for (int i = 0; i < N; ++i) {
    ASSERT_TRUE(got[i].second) << got[i].second.error().message();
    EXPECT_TRUE(got[i].first.Stdout == pattern(100'000 + i)) << i;
  }
}

}  // namespace
}  // namespace quill::platform
