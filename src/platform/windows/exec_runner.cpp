// ExecRunner on Windows. The child starts suspended, joins a job object that
// kills everything in it when the job is closed, and only then runs, so
// nothing it starts can escape a cancellation: ending the job ends the tree.
// A detached child joins no job of ours and leaves the one we run in where
// that job allows it, so it outlives us; it inherits only its standard
// handles (none when it has a console of its own).
// One thread per run waits on everything at once (the child, the
// cancellation event, overlapped reads of both output pipes and the write of
// the input), so a child that fills one pipe while we feed the other never
// deadlocks.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/format.h"
#include "core/windows/win32.h"
#include "platform/capped_buffer.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/exec_runner.h"
#include "platform/executables.h"
#include "platform/windows/handle.h"
#include "platform/windows/pipes.h"

namespace quill::platform {

namespace {

using core::wideFromUtf8;
using windows::ChildEnd;
using windows::UniqueHandle;

constexpr DWORD ChunkSize = 64 * 1024;
// Kept per captured stream; the rest is read and dropped.
constexpr size_t captureLimit = MaxCapture;

// Handles are made inheritable only under this lock, for the moment of one
// CreateProcessW, so no child inherits the pipes of another run. (The handle
// list below says the same to Windows; the lock also covers systems that
// ignore the list.)
std::mutex& inheritLock() {
  static std::mutex mu;
  return mu;
}

std::pair<Result, Status> startFailure(Error e) {
  Result res;
  res.ExitCode = -1;
  return {std::move(res), fail(std::move(e))};
}

// Entries sorted by name without regard to case, as CreateProcessW expects
// of an environment block, each ended by NUL, the block by one more.
std::wstring environmentBlock() {
  std::vector<std::wstring> entries;
  for (const std::string& e : childEnvironment(currentEnvironment()))
    entries.push_back(wideFromUtf8(e));
  auto name = [](const std::wstring& e) {
    // "=C:=C:\dir" names a drive's folder: its name starts with the '='.
    size_t eq = e.find(L'=', 1);
    return std::wstring_view(e).substr(0, eq == std::wstring::npos ? e.size() : eq);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    std::wstring_view x = name(a), y = name(b);
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                  static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');  // never empty: WSL_UTF8 is always there
  return block;
}

// What CreateProcessW needs, prepared before the lock is taken.
struct Launch {
  std::wstring application;
  std::wstring commandLine;
  std::wstring environment;
  DWORD flags = 0;
  // Standard input, output and error; all empty for a child that uses the
  // console it gets (a visible one).
  HANDLE stdHandles[3] = {nullptr, nullptr, nullptr};
};

quill::Result<Launch> prepare(const Request& req) {
  QUILL_ASSIGN_OR_RETURN(std::string path, findExecutable(req.Program));
  QUILL_ASSIGN_OR_RETURN(std::string line, buildCommandLine(req.Program, req.Args));
  Launch launch;
  launch.application = wideFromUtf8(path);
  launch.commandLine = wideFromUtf8(line);
  launch.environment = environmentBlock();
  launch.flags = CREATE_UNICODE_ENVIRONMENT | (req.Visible ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW);
  return launch;
}

// Starts the child (suspended when `launch.flags` asks for it) with only the
// given standard handles inherited.
quill::Result<PROCESS_INFORMATION> createProcess(Launch& launch, std::string_view path) {
  std::vector<HANDLE> inherit;
  for (HANDLE h : launch.stdHandles) {
    if (h != nullptr && std::find(inherit.begin(), inherit.end(), h) == inherit.end()) {
      inherit.push_back(h);
    }
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = inherit.empty() ? sizeof(STARTUPINFOW) : sizeof(STARTUPINFOEXW);
  std::unique_ptr<char[]> attrStorage;
  if (!inherit.empty()) {
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = launch.stdHandles[0];
    si.StartupInfo.hStdOutput = launch.stdHandles[1];
    si.StartupInfo.hStdError = launch.stdHandles[2];
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attrStorage = std::make_unique<char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrStorage.get());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      return fail(core::lastWindowsError("fork/exec " + std::string(path)));
    }
    si.lpAttributeList = list;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                     inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
      Error e = core::lastWindowsError("fork/exec " + std::string(path));
      ::DeleteProcThreadAttributeList(list);
      return fail(std::move(e));
    }
  }

  PROCESS_INFORMATION pi{};
  BOOL created = FALSE;
  DWORD code = 0;
  {
    std::lock_guard lock(inheritLock());
    for (HANDLE h : inherit) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    DWORD flags = launch.flags | (inherit.empty() ? 0 : EXTENDED_STARTUPINFO_PRESENT);
    created = ::CreateProcessW(launch.application.c_str(), launch.commandLine.data(), nullptr,
                               nullptr, inherit.empty() ? FALSE : TRUE, flags,
                               launch.environment.data(), nullptr, &si.StartupInfo, &pi);
    code = ::GetLastError();
    for (HANDLE h : inherit) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (si.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!created) return fail(core::windowsError("fork/exec " + std::string(path), code));
  return pi;
}

// A job that ends every process in it once its last handle is closed. The
// limit is lifted again when a run ends normally, so what the child left
// running in the background lives on as it would after any other start.
quill::Result<UniqueHandle> makeKillJob() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail(core::lastWindowsError("create job object"));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return fail(core::lastWindowsError("set job limits"));
  }
  return job;
}

void releaseJob(UniqueHandle& job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  job.reset();
}

// One overlapped operation on our end of a pipe. While `pending`, the
// kernel owns `ov` and the buffer, so the object must not go away before
// finish() has run.
struct Stream {
  UniqueHandle pipe;
  UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED ov{};
  bool pending = false;

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { finish(); }

  bool open() const { return static_cast<bool>(pipe); }
  bool ready() const { return pending && ::WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0; }
  // Issues an operation; false when the pipe is closed or failed.
  template <class Op>
  bool issue(Op op) {
    ov = OVERLAPPED{};
    ov.hEvent = event.get();
    // Even an operation that completes at once signals the event; the wait
    // loop collects it like any other, so no stream can starve the rest.
    if (op(&ov) || ::GetLastError() == ERROR_IO_PENDING) {
      pending = true;
      return true;
    }
    pipe.reset();  // the other end is gone (or the pipe failed)
    return false;
  }
  // The completed operation's byte count; nullopt when it failed (the other
  // end closed).
  std::optional<DWORD> collect(bool wait) {
    DWORD n = 0;
    BOOL done = ::GetOverlappedResult(pipe.get(), &ov, &n, wait ? TRUE : FALSE);
    pending = false;
    if (!done) return std::nullopt;
    return n;
  }
  // Cancels what is in flight and waits until the kernel lets go of it;
  // returns what the operation had transferred.
  DWORD finish() {
    DWORD n = 0;
    if (pending) {
      ::CancelIoEx(pipe.get(), &ov);
      n = collect(true).value_or(0);
    }
    pipe.reset();
    return n;
  }
};

struct Reader : Stream {
  cappedBuffer buf{.limit = captureLimit};
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(ChunkSize);

  void start() {
    if (!open()) return;
    issue([&](OVERLAPPED* ov) {
      return ::ReadFile(pipe.get(), chunk.get(), ChunkSize, nullptr, ov);
    });
  }
  void complete() {
    auto n = collect(false);
    if (!n) {
      pipe.reset();  // end of stream
      return;
    }
    buf.Write(std::string_view(chunk.get(), *n));
    start();
  }
  // Keeps what already arrived and what the pipe holds now, but waits for
  // nothing more: a read still pending means the pipe is empty. The bound
  // keeps a writer outside the job from holding us here.
  void stop() {
    for (int i = 0; i < 256 && ready(); ++i) complete();
    buf.Write(std::string_view(chunk.get(), finish()));
  }
};

struct Writer : Stream {
  std::string_view input;

  void start() {
    if (input.empty()) {
      pipe.reset();  // end of input for the child
      return;
    }
    DWORD n = static_cast<DWORD>(std::min<size_t>(input.size(), ChunkSize));
    issue([&](OVERLAPPED* ov) { return ::WriteFile(pipe.get(), input.data(), n, nullptr, ov); });
  }
  void complete() {
    auto n = collect(false);
    if (!n) {
      pipe.reset();  // the child does not want (more) input
      return;
    }
    input.remove_prefix(std::min<size_t>(*n, input.size()));
    start();
  }
};

// Set by the Context's done-callback, which may run on another thread after
// the run has moved on; shared ownership keeps the handle valid.
struct Wake {
  UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  void signal() const { ::SetEvent(event.get()); }
};

// Ends the child and everything it started; without a job, the child alone.
void killTree(HANDLE job, HANDLE process) {
  if (job == nullptr || !::TerminateJobObject(job, 1)) ::TerminateProcess(process, 1);
}

// Waits on the child, the wake event and the streams until the child has
// exited and its output is closed, or, once killed, until the child has
// exited.
struct Pump {
  HANDLE process;
  HANDLE job;  // may be null
  Reader out, err;
  Writer in;
  bool killed = false;

  void run(const Wake& wake) {
    in.start();
    out.start();
    err.start();
    bool exited = false;
    for (;;) {
      if (exited && killed) {
        // Keep what the child wrote before it died, but do not wait for
        // stragglers outside the job that may hold the pipes.
        out.stop();
        err.stop();
        break;
      }
      if (exited && !out.open() && !err.open()) break;

      HANDLE handles[5];
      DWORD n = 0;
      if (!killed) handles[n++] = wake.event.get();
      if (out.pending) handles[n++] = out.event.get();
      if (err.pending) handles[n++] = err.event.get();
      if (in.pending) handles[n++] = in.event.get();
      if (!exited) handles[n++] = process;
      if (n == 0) break;  // nothing left that could change
      DWORD got = ::WaitForMultipleObjects(n, handles, FALSE, INFINITE);
      if (got == WAIT_FAILED) {
        // Cannot wait any more: end the child, keep what was captured.
        killTree(job, process);
        killed = true;
        ::WaitForSingleObject(process, INFINITE);
        exited = true;
        continue;
      }
      if (!killed && ::WaitForSingleObject(wake.event.get(), 0) == WAIT_OBJECT_0) {
        killTree(job, process);
        killed = true;
      }
      if (out.ready()) out.complete();
      if (err.ready()) err.complete();
      if (in.ready()) in.complete();
      if (!exited) exited = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    }
    // Input the child never read stays unread.
    in.finish();
  }
};

std::pair<int, Status> exitOutcome(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) {
    return {-1, fail(Error("child ended without an exit status"))};
  }
  if (code == 0) return {0, ok()};
  // Windows exit codes are unsigned (0xC0000005 and the like); the text
  // shows them so, ExitCode carries the same bits.
  return {static_cast<int>(code), fail(Error(format("exit status %d", code)))};
}

std::pair<Result, Status> runAttached(const Context& ctx, const Request& req) {
  if (auto e = ctx.err()) return startFailure(*e);
  auto launch = prepare(req);
  if (!launch) return startFailure(launch.error());
  launch->flags |= CREATE_SUSPENDED;

  Pump pump{};
  UniqueHandle childIn, childOut, childErr;
  if (!req.Visible) {
    auto in = windows::makeChildPipe(ChildEnd::Reads);
    if (!in) return startFailure(in.error());
    auto out = windows::makeChildPipe(ChildEnd::Writes);
    if (!out) return startFailure(out.error());
    auto err = windows::makeChildPipe(ChildEnd::Writes);
    if (!err) return startFailure(err.error());
    pump.in.pipe = std::move(in->ours);
    pump.out.pipe = std::move(out->ours);
    pump.err.pipe = std::move(err->ours);
    childIn = std::move(in->child);
    childOut = std::move(out->child);
    childErr = std::move(err->child);
    launch->stdHandles[0] = childIn.get();
    launch->stdHandles[1] = childOut.get();
    launch->stdHandles[2] = childErr.get();
    pump.in.input = req.Input;
  }
  for (const Stream* s :
       {static_cast<const Stream*>(&pump.in), static_cast<const Stream*>(&pump.out),
        static_cast<const Stream*>(&pump.err)}) {
    if (!s->event) return startFailure(core::lastWindowsError("create event"));
  }
  auto wake = std::make_shared<Wake>();
  if (!wake->event) return startFailure(core::lastWindowsError("create event"));
  auto job = makeKillJob();
  if (!job) return startFailure(job.error());

  std::string path = core::utf8FromWide(launch->application);
  auto pi = createProcess(*launch, path);
  childIn.reset();
  childOut.reset();
  childErr.reset();
  if (!pi) return startFailure(pi.error());
  UniqueHandle process(pi->hProcess);
  UniqueHandle thread(pi->hThread);
  // A system that refuses the job (a parent job without nesting, for
  // instance) still runs the child; cancelling then ends the child alone.
  if (!::AssignProcessToJobObject(job->get(), process.get())) job->reset();
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    Error e = core::lastWindowsError("fork/exec " + path);
    ::TerminateProcess(process.get(), 1);
    return startFailure(std::move(e));
  }
  thread.reset();

  Context::Callback onDone = ctx.onDone([wake] { wake->signal(); });
  pump.process = process.get();
  pump.job = job->get();
  pump.run(*wake);
  onDone.reset();

  auto [code, outcome] = exitOutcome(process.get());
  Result res;
  res.Stdout = pump.out.buf.Bytes();
  res.Stderr = pump.err.buf.Bytes();
  res.ExitCode = pump.killed ? -1 : code;
  res.Truncated = pump.out.buf.truncated || pump.err.buf.truncated;
  if (pump.killed) {
    job->reset();  // the tree is already ended
  } else {
    releaseJob(*job);
  }
  if (auto e = ctx.err()) outcome = fail(*e);
  return {std::move(res), std::move(outcome)};
}

// Whether we run inside a job object. Whoever made it (a debugger, an IDE's
// terminal, a launcher) may end everything in it when it closes it or ends
// its tree.
bool inJob() {
  BOOL in = FALSE;
  return ::IsProcessInJob(::GetCurrentProcess(), nullptr, &in) && in;
}

std::pair<Result, Status> runDetached(const Request& req) {
  auto launch = prepare(req);
  if (!launch) return startFailure(launch.error());

  UniqueHandle nul, inputRead, inputWrite;
  if (!req.Visible) {
    auto dev = windows::openNulDevice();
    if (!dev) return startFailure(dev.error());
    nul = std::move(*dev);
    if (!req.Input.empty()) {
      HANDLE r = nullptr, w = nullptr;
      if (!::CreatePipe(&r, &w, nullptr, 0))
        return startFailure(core::lastWindowsError("create pipe"));
      inputRead.reset(r);
      inputWrite.reset(w);
    }
    launch->stdHandles[0] = inputRead ? inputRead.get() : nul.get();
    launch->stdHandles[1] = nul.get();
    launch->stdHandles[2] = nul.get();
  }

  std::string path = core::utf8FromWide(launch->application);
  if (inJob()) launch->flags |= CREATE_BREAKAWAY_FROM_JOB;
  auto pi = createProcess(*launch, path);
  if (!pi && (launch->flags & CREATE_BREAKAWAY_FROM_JOB) != 0 &&
      pi.error().is(ErrorKind::PermissionDenied)) {
    // The job keeps its children: started inside it, the child at least runs.
    launch->flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    pi = createProcess(*launch, path);
  }
  inputRead.reset();
  nul.reset();
  if (!pi) return startFailure(pi.error());
  // Nothing waits for the child: Windows keeps no zombie, so its handles can
  // go at once.
  ::CloseHandle(pi->hThread);
  ::CloseHandle(pi->hProcess);

  if (inputWrite) {
    try {
      std::thread([pipe = std::move(inputWrite), input = req.Input] {
        std::string_view rest = input;
        while (!rest.empty()) {
          DWORD n = 0;
          DWORD want = static_cast<DWORD>(std::min<size_t>(rest.size(), ChunkSize));
          if (!::WriteFile(pipe.get(), rest.data(), want, &n, nullptr)) break;
          rest.remove_prefix(n);
        }
      }).detach();
    } catch (const std::system_error&) {
      // The child sees end of input at once instead.
    }
  }
  return {Result{}, ok()};
}

}  // namespace

std::pair<Result, Status> ExecRunner::Run(const Context& ctx, const Request& req) {
  if (req.Detached) return runDetached(req);
  return runAttached(ctx, req);
}

}  // namespace quill::platform
