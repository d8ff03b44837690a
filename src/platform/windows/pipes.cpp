/*
 * Makes the pipes a child process is given: our server end of a uniquely named local pipe is
 * opened overlapped, and the child's end is opened on that name with synchronous I/O. A name
 * already in use is retried with a fresh one. openNulDevice gives a handle for streams with
 * nowhere to go.
 */
#include "platform/windows/pipes.h"

#include <atomic>
#include <string>

#include "core/windows/win32.h"

namespace quill::platform::windows {

namespace {

constexpr DWORD PipeBuffer = 64 * 1024;

std::wstring uniquePipeName() {
  static std::atomic<unsigned long long> counter{0};
  // The process id, a per-process counter and the tick count keep names apart between processes
  // and between calls; the atomic counter gives concurrent callers different values.
  return L"\\\\.\\pipe\\quill-wsl-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64());
}

}  // namespace

quill::Result<ChildPipe> makeChildPipe(ChildEnd end) {
  // Our side reads when the child writes, so the two access flags mirror each other.
  DWORD ourAccess = end == ChildEnd::Writes ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND;
  DWORD childAccess = end == ChildEnd::Writes ? GENERIC_WRITE : GENERIC_READ;
  // A name taken by someone else (FILE_FLAG_FIRST_PIPE_INSTANCE refuses it)
  // is skipped; the counter makes the next one different.
  for (int attempt = 0;; ++attempt) {
    std::wstring name = uniquePipeName();
    HANDLE server = ::CreateNamedPipeW(
        name.c_str(), ourAccess | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, PipeBuffer,
        PipeBuffer, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      // Attempts 0 through 8 allow nine names before the error is returned.
      if ((code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY) && attempt < 8) continue;
      return fail(core::windowsError("create pipe", code));
    }
    ChildPipe pipe;
    // Owning the server end first means it is closed if opening the child end fails.
    pipe.ours.reset(server);
    pipe.child.reset(::CreateFileW(name.c_str(), childAccess, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.child) return fail(core::lastWindowsError("open pipe"));
    return pipe;
  }
}

quill::Result<UniqueHandle> openNulDevice() {
  UniqueHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!nul) return fail(core::lastWindowsError("open NUL"));
  return nul;
}

}  // namespace quill::platform::windows
