// The child program of the Windows runner tests: one small console program
// whose first argument picks what it does, so each test needs no shell.
//
//   args ...           each argument as UTF-8 followed by NUL, on stdout
//   echo OUT ERR CODE  OUT on stdout, ERR on stderr, exit status CODE
//   cat                stdin to stdout, then "done\n" on stderr
//   spew N M           N bytes on stdout and M on stderr, interleaved
//   env                the environment block, one entry per line
//   tree PIPE          starts `hang` as a grandchild (inheriting our output
//                      handles), writes its process id to PIPE, then hangs
//   spawn              starts `hang` as a grandchild that inherits nothing,
//                      writes its process id on stdout and exits
//   hang [PIPE]        with PIPE: "waiting\n" on stdout, then its process id
//                      and a line feed to PIPE; then waits forever
//   inherits HANDLE PIPE  "inherited" to PIPE when HANDLE (a number) is a
//                      file mapping whose view starts with "quill-inherit",
//                      else "clean"; then exits
//   relay PIPE         reads stdin to its end, then a line from PIPE, and
//                      answers "got <line> after <stdin>" on PIPE
//
// PIPE names a named pipe the test serves.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

std::string utf8FromWide(std::wstring_view w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

bool writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 65536));
    if (!::WriteFile(h, data.data(), want, &n, nullptr)) return false;
    data.remove_prefix(n);
  }
  return true;
}

HANDLE out() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE err() { return ::GetStdHandle(STD_ERROR_HANDLE); }

HANDLE openPipe(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

[[noreturn]] void hangForever() {
  for (;;) ::Sleep(INFINITE);
}

int args(int argc, wchar_t** argv) {
  // The C runtime's argv and CommandLineToArgvW must agree on every line
  // the runner builds.
  int count = 0;
  wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (parsed == nullptr || count != argc) {
    writeAll(err(), "argument count differs from CommandLineToArgvW\n");
    return 3;
  }
  std::string text;
  for (int i = 2; i < argc; ++i) {
    if (std::wcscmp(argv[i], parsed[i]) != 0) {
      writeAll(err(),
               "argument differs from CommandLineToArgvW: " + utf8FromWide(parsed[i]) + "\n");
      return 3;
    }
    text += utf8FromWide(argv[i]);
    text.push_back('\0');
  }
  ::LocalFree(parsed);
  return writeAll(out(), text) ? 0 : 1;
}

int echo(wchar_t** argv) {
  writeAll(out(), utf8FromWide(argv[2]));
  writeAll(err(), utf8FromWide(argv[3]));
  return static_cast<int>(std::wcstoul(argv[4], nullptr, 10));
}

int cat() {
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
    if (!writeAll(out(), std::string_view(buf, n))) return 1;
  }
  writeAll(err(), "done\n");
  return 0;
}

int spew(wchar_t** argv) {
  unsigned long long toOut = std::wcstoull(argv[2], nullptr, 10);
  unsigned long long toErr = std::wcstoull(argv[3], nullptr, 10);
  const std::string block(4096, 'x');
  while (toOut > 0 || toErr > 0) {
    size_t a = static_cast<size_t>(std::min<unsigned long long>(toOut, block.size()));
    size_t b = static_cast<size_t>(std::min<unsigned long long>(toErr, block.size()));
    if (!writeAll(out(), std::string_view(block).substr(0, a))) return 1;
    if (!writeAll(err(), std::string_view(block).substr(0, b))) return 1;
    toOut -= a;
    toErr -= b;
  }
  return 0;
}

int env() {
  wchar_t* block = ::GetEnvironmentStringsW();
  std::string text;
  for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) {
    text += utf8FromWide(p);
    text.push_back('\n');
  }
  ::FreeEnvironmentStringsW(block);
  return writeAll(out(), text) ? 0 : 1;
}

// Starts this program as `hang`; its process id, or 0 when it failed.
DWORD startHanging(bool inheritHandles) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" hang";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Without a console of its own a console program would get copies of our
  // standard handles even when it inherits nothing.
  DWORD flags = inheritHandles ? CREATE_NO_WINDOW : DETACHED_PROCESS;
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, flags,
                        nullptr, nullptr, &si, &pi)) {
    return 0;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

int spawn() {
  DWORD pid = startHanging(false);
  if (pid == 0) return 2;
  return writeAll(out(), std::to_string(pid)) ? 0 : 1;
}

int tree(const wchar_t* pipeName) {
  // Inherits our standard handles, so it holds the runner's pipes open.
  DWORD pid = startHanging(true);
  if (pid == 0) return 2;
  HANDLE pipe = openPipe(pipeName);
  if (pipe == INVALID_HANDLE_VALUE) return 2;
  writeAll(pipe, std::to_string(pid) + "\n");
  ::CloseHandle(pipe);
  hangForever();
}

int hang(const wchar_t* pipeName) {
  if (pipeName != nullptr) {
    writeAll(out(), "waiting\n");
    HANDLE pipe = openPipe(pipeName);
    if (pipe == INVALID_HANDLE_VALUE) return 2;
    writeAll(pipe, std::to_string(::GetCurrentProcessId()) + "\n");
    ::CloseHandle(pipe);
  }
  hangForever();
}

// The test's handle has the same number here only when it was inherited;
// any other object with that number is no mapping holding the marker.
int inherits(const wchar_t* handleText, const wchar_t* pipeName) {
  auto h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(handleText, nullptr, 10)));
  bool inherited = false;
  if (void* view = ::MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0)) {
    inherited = std::string_view(static_cast<const char*>(view), 13) == "quill-inherit";
    ::UnmapViewOfFile(view);
  }
  HANDLE pipe = openPipe(pipeName);
  if (pipe == INVALID_HANDLE_VALUE) return 2;
  writeAll(pipe, inherited ? "inherited\n" : "clean\n");
  ::CloseHandle(pipe);
  return 0;
}

int relay(const wchar_t* pipeName) {
  std::string input;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
    input.append(buf, n);
  }
  HANDLE pipe = openPipe(pipeName);
  if (pipe == INVALID_HANDLE_VALUE) return 2;
  std::string line;
  char c = 0;
  while (::ReadFile(pipe, &c, 1, &n, nullptr) && n == 1 && c != '\n') line.push_back(c);
  writeAll(pipe, "got " + line + " after " + input + "\n");
  ::CloseHandle(pipe);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  std::wstring_view mode = argv[1];
  if (mode == L"args") return args(argc, argv);
  if (mode == L"echo" && argc == 5) return echo(argv);
  if (mode == L"cat") return cat();
  if (mode == L"spew" && argc == 4) return spew(argv);
  if (mode == L"env") return env();
  if (mode == L"tree" && argc == 3) return tree(argv[2]);
  if (mode == L"spawn") return spawn();
  if (mode == L"hang") return hang(argc >= 3 ? argv[2] : nullptr);
  if (mode == L"relay" && argc == 3) return relay(argv[2]);
  if (mode == L"inherits" && argc == 4) return inherits(argv[2], argv[3]);
  return 64;
}
