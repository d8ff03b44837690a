/*
 * Implements the host functions with Win32 calls. Arguments and environment values are read as
 * wide strings and converted to UTF-8, and the standard streams are read and written as raw bytes
 * through their handles. A session is a process id paired with the process's creation time:
 * currentSession records the pair and sessionAlive compares it later, so a reused id does not pass
 * for the original process. programDir asks for the path of the running module.
 */
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <algorithm>

#include "core/windows/win32.h"
#include "wslsim/host.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

// The C runtime's argv is in the ANSI code page; the wide command line keeps
// every character.
std::vector<std::string> programArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  // If the wide command line cannot be split, the C runtime's argv is returned instead.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(core::utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return out;
}

std::optional<std::string> environmentValue(const char* name) {
  std::wstring wname = core::wideFromUtf8(name);
  DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  // A zero length means one of two things: the variable is missing, which gives nullopt, or it is
  // set but empty, which gives an empty string.
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The first call's count includes the terminating null and the second's does not, so the resize
  // drops the null. For "abc", the first call gives 4 and the second 3.
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return core::utf8FromWide(value);
}

void writeStream(Stream s, std::string_view bytes) {
  HANDLE h = ::GetStdHandle(s == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD wrote = 0;
    // Writes in pieces of at most 1 MiB so each length fits a DWORD. A failed or zero-byte write
    // stops the loop silently.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(h, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return;
    bytes.remove_prefix(wrote);
  }
}

bool standardInputIsData() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  // Consoles and handles of unknown type count as not data, so readStandardInput is never asked to
  // wait on them.
  DWORD type = ::GetFileType(h);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

Result<std::string> readStandardInput() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string out;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      DWORD e = ::GetLastError();
      // A closed pipe or end of file ends the input normally. A read of zero bytes does the same
      // for files.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return out;
      return fail(core::windowsError("read standard input", e));
    }
    if (got == 0) return out;
    out.append(buf, got);
  }
}

namespace {

// The process's creation time (100 ns units since 1601); 0 when it has ended.
uint64_t startTime(HANDLE process) {
  DWORD code = 0;
  // A process that has ended, or whose exit code cannot be read, gives 0. Otherwise the two 32-bit
  // halves of the creation time are joined into one count.
  if (!::GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) return 0;
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

}  // namespace

Session currentSession() {
  return {.pid = static_cast<int64_t>(::GetCurrentProcessId()),
          .token = startTime(::GetCurrentProcess())};
}

bool sessionAlive(const Session& s) {
  if (s.pid <= 0) return false;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(s.pid));
  // A process that cannot be opened, whether it is gone or not accessible, counts as not alive.
  if (h == nullptr) return false;
  const bool same = startTime(h) == s.token;
  ::CloseHandle(h);
  return same;
}

fs::path programDir() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut short, so the buffer doubles and
    // the call repeats: 260 characters, then 520, and so on.
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return fs::path(buf).parent_path();
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace quill::wslsim
