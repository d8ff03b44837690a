// Looks at a program's window from the Windows side, for the end-to-end runs
// under wine (gui_e2e.sh), where X tells little: without a window manager a
// minimised window stays mapped, and wine shows no notification area.
//
//   window_probe state TITLE    "visible=V iconic=I" for the top-level
//                               window titled TITLE (exit 1 when none)
//   window_probe tray TITLE     "tray=1" when the notification area holds an
//                               icon of the process that owns that window,
//                               else "tray=0": asking the taskbar to modify an
//                               icon succeeds only for one it has
//   window_probe run STATUS_FILE PROGRAM [ARGS...]
//                               runs PROGRAM, waits for it and writes its
//                               exit code (decimal) to STATUS_FILE; exits
//                               with that code too
//
// `run` reports what the program itself ended with. Under wine the Unix
// process of a program that has exited can still be killed by wine's
// server (it allows the Unix side one second to finish after the last
// thread) or crash in a driver's clean-up, which a loaded machine sees now
// and then: its Unix exit status then says nothing about the program.
//
// Exit status 2 for a wrong command line.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One argument as CommandLineToArgvW reads it back: quoted, with the
// backslashes before a quote (and before the closing one) doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else {
      if (c == L'"') line.append(slashes + 1, L'\\');
      slashes = 0;
    }
    line += c;
  }
  line.append(slashes, L'\\');
  line += L'"';
}

int run(const wchar_t* statusFile, int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += L' ';
    appendQuoted(line, argv[i]);
  }
  // The program's output goes where this one's goes.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
    std::fprintf(stderr, "window_probe: cannot start the program (error %lu)\n", ::GetLastError());
    return 2;
  }
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  if (FILE* f = ::_wfopen(statusFile, L"w")) {
    std::fprintf(f, "%lu\n", code);
    std::fclose(f);
  }
  return static_cast<int>(code);
}

struct Owned {
  DWORD pid;
  std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND w, LPARAM param) {
  auto* owned = reinterpret_cast<Owned*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(w, &pid);
  if (pid == owned->pid) owned->windows.push_back(w);
  return TRUE;
}

// Every window of the process that could own a notification icon: its
// top-level windows, hidden ones too, and its message-only windows.
std::vector<HWND> windowsOf(DWORD pid) {
  Owned owned{pid, {}};
  ::EnumWindows(collect, reinterpret_cast<LPARAM>(&owned));
  HWND after = nullptr;
  while ((after = ::FindWindowExW(HWND_MESSAGE, after, nullptr, nullptr)) != nullptr) {
    collect(after, reinterpret_cast<LPARAM>(&owned));
  }
  return owned.windows;
}

bool hasTrayIcon(HWND window) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  for (HWND w : windowsOf(pid)) {
    // Programs number their icons from 0 or 1; a few more cover the rest.
    for (UINT id = 0; id < 8; ++id) {
      NOTIFYICONDATAW data{};
      data.cbSize = sizeof data;
      data.hWnd = w;
      data.uID = id;
      if (::Shell_NotifyIconW(NIM_MODIFY, &data)) return true;
    }
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wstring(argv[1]) == L"run") return run(argv[2], argc - 3, argv + 3);
  if (argc != 3) return 2;
  std::wstring command = argv[1];
  HWND window = ::FindWindowW(nullptr, argv[2]);
  if (command == L"state") {
    if (window == nullptr) return 1;
    std::printf("visible=%d iconic=%d\n", ::IsWindowVisible(window) ? 1 : 0,
                ::IsIconic(window) ? 1 : 0);
    return 0;
  }
  if (command == L"tray") {
    std::printf("tray=%d\n", window != nullptr && hasTrayIcon(window) ? 1 : 0);
    return 0;
  }
  return 2;
}
