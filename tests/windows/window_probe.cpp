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
//
// Exit status 2 for a wrong command line.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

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
