#include "platform/windows/tray_win32.h"

#include <shellapi.h>
#include <windowsx.h>

#include <atomic>
#include <cwchar>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/format.h"
#include "core/windows/win32.h"
#include "platform/windows/tray_icon.h"

namespace quill::platform {
namespace {

// Ends the tray thread's loop; posted by remove().
constexpr UINT StopMessage = WM_APP + 2;
constexpr UINT IconId = 1;

// Numbers the trays of this process, so each gets a window class of its own.
std::atomic<int> nextTrayNumber{1};

// Menus read '&' as "underline the next letter".
std::wstring menuLabel(const std::string& label) {
  std::wstring out;
  for (wchar_t c : core::wideFromUtf8(label)) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

}  // namespace

namespace windows {

HMENU popupMenuFor(const std::vector<TrayMenuItem>& items) {
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  UINT_PTR id = 1;
  for (const TrayMenuItem& item : items) {
    if (item.Separator) {
      ::AppendMenuW(menu, MF_SEPARATOR, id++, nullptr);
    } else {
      ::AppendMenuW(menu, MF_STRING | (item.Enabled ? MF_ENABLED : MF_GRAYED), id++,
                    menuLabel(item.Label).c_str());
    }
  }
  return menu;
}

}  // namespace windows

struct Win32Tray::Impl {
  // Fixed before the tray thread starts.
  std::wstring className;
  std::wstring tooltip;
  windows::UniqueIcon icon;
  std::function<void()> onActivate;
  std::function<void(std::function<void()>)> post;
  UINT taskbarCreated = 0;

  // Tray thread only.
  bool version4 = false;
  bool stopping = false;

  // Shared with the owner's thread.
  std::mutex mu;
  std::vector<TrayMenuItem> menu;  // guarded by mu
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> loopThreadId{0};

  // Owner's thread only.
  std::thread thread;
  bool removed = false;

  void run(std::promise<Status> started);
  Status setUp();
  void tearDown();
  BOOL notifyIcon(DWORD message);
  bool addIcon();
  LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void onIconEvent(WPARAM wParam, LPARAM lParam);
  void showMenu(POINT at);
  void deliver(const std::function<void()>& fn) {
    if (fn && !stopping) post(fn);
  }
};

namespace {

LRESULT CALLBACK trayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<Win32Tray::Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (impl == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return impl->handle(hwnd, message, wParam, lParam);
}

}  // namespace

BOOL Win32Tray::Impl::notifyIcon(DWORD message) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window.load();
  data.uID = IconId;
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon ? NIF_ICON : 0);
  data.uCallbackMessage = CallbackMessage;
  data.hIcon = icon.get();
  // szTip holds 127 characters and the terminating null.
  std::wcsncpy(data.szTip, tooltip.c_str(), std::size(data.szTip) - 1);
  data.uVersion = NOTIFYICON_VERSION_4;
  return ::Shell_NotifyIconW(message, &data);
}

// Adds the icon and asks for version 4 events; a shell that refuses the
// version keeps sending the old mouse messages, which onIconEvent reads too.
bool Win32Tray::Impl::addIcon() {
  if (!notifyIcon(NIM_ADD)) return false;
  version4 = notifyIcon(NIM_SETVERSION) != FALSE;
  return true;
}

Status Win32Tray::Impl::setUp() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = trayWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = className.c_str();
  if (::RegisterClassExW(&wc) == 0) return fail(core::lastWindowsError("无法创建托盘图标"));
  // Never shown; a tool window would stay off the taskbar even if it were.
  HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), L"", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, instance, this);
  if (hwnd == nullptr) return fail(core::lastWindowsError("无法创建托盘图标"));
  window.store(hwnd);
  // An elevated process still hears a non-elevated Explorer restart.
  ::ChangeWindowMessageFilterEx(hwnd, taskbarCreated, MSGFLT_ALLOW, nullptr);
  ::SetLastError(ERROR_SUCCESS);
  if (!addIcon()) {
    // The shell does not always set an error code when it refuses.
    const DWORD code = ::GetLastError();
    if (code != ERROR_SUCCESS) return fail(core::windowsError("无法创建托盘图标", code));
    return fail("无法创建托盘图标: 任务栏的通知区域不可用");
  }
  return ok();
}

void Win32Tray::Impl::tearDown() {
  if (HWND hwnd = window.load(); hwnd != nullptr) {
    notifyIcon(NIM_DELETE);
    ::DestroyWindow(hwnd);
    window.store(nullptr);
  }
  ::UnregisterClassW(className.c_str(), ::GetModuleHandleW(nullptr));
}

void Win32Tray::Impl::run(std::promise<Status> started) {
  loopThreadId.store(::GetCurrentThreadId());
  if (Status st = setUp(); !st) {
    tearDown();
    started.set_value(std::move(st));
    return;
  }
  started.set_value(ok());
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  tearDown();
}

LRESULT Win32Tray::Impl::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CallbackMessage) {
    onIconEvent(wParam, lParam);
    return 0;
  }
  if (message == StopMessage) {
    // A menu that is open runs its own loop inside showMenu; close it, and
    // the quit message ends the loop once it has returned.
    stopping = true;
    ::EndMenu();
    ::PostQuitMessage(0);
    return 0;
  }
  if (message == taskbarCreated && taskbarCreated != 0) {
    if (!stopping) addIcon();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32Tray::Impl::onIconEvent(WPARAM wParam, LPARAM lParam) {
  if (version4) {
    // Version 4: the event in the low word, the anchor point in wParam.
    switch (LOWORD(lParam)) {
      case NIN_SELECT:
      case NIN_KEYSELECT: deliver(onActivate); break;
      case WM_CONTEXTMENU: showMenu({GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)}); break;
      default: break;
    }
    return;
  }
  switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONUP: deliver(onActivate); break;
    case WM_RBUTTONUP: {
      POINT at{};
      ::GetCursorPos(&at);
      showMenu(at);
      break;
    }
    default: break;
  }
}

void Win32Tray::Impl::showMenu(POINT at) {
  std::vector<TrayMenuItem> items;
  {
    std::lock_guard lock(mu);
    items = menu;
  }
  if (items.empty() || stopping) return;
  HMENU popup = windows::popupMenuFor(items);
  if (popup == nullptr) return;
  HWND hwnd = window.load();
  // Without the foreground the menu would not close when the user clicks
  // elsewhere; the WM_NULL afterwards lets a second click open it again.
  ::SetForegroundWindow(hwnd);
  UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const BOOL chosen = ::TrackPopupMenuEx(
      popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align, at.x, at.y,
      hwnd, nullptr);
  ::PostMessageW(hwnd, WM_NULL, 0, 0);
  ::DestroyMenu(popup);
  // With TPM_RETURNCMD the result is the command identifier (0: none).
  if (chosen > 0 && static_cast<size_t>(chosen) <= items.size()) {
    const TrayMenuItem& item = items[static_cast<size_t>(chosen) - 1];
    if (!item.Separator && item.Enabled) deliver(item.OnClick);
  }
}

Win32Tray::Win32Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Win32Tray::~Win32Tray() { remove(); }

quill::Result<std::unique_ptr<Win32Tray>> Win32Tray::create(TrayOptions options) {
  if (Status st = validateTrayOptions(options); !st) return std::unexpected(st.error());
  auto impl = std::make_unique<Impl>();
  impl->className = L"QuillWslTray-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(nextTrayNumber.fetch_add(1));
  impl->tooltip = core::wideFromUtf8(options.Tooltip.empty() ? options.Title : options.Tooltip);
  if (options.Icon.Width > 0 && options.Icon.Height > 0) {
    const int size = ::GetSystemMetrics(SM_CXSMICON);
    auto icon = windows::iconFromImage(windows::fitIconImage(options.Icon, size));
    if (!icon) return std::unexpected(icon.error());
    impl->icon = std::move(*icon);
  }
  impl->onActivate = std::move(options.OnActivate);
  impl->post = std::move(options.Post);
  impl->menu = std::move(options.Menu);
  impl->taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");

  std::promise<Status> started;
  std::future<Status> result = started.get_future();
  Impl* raw = impl.get();
  impl->thread =
      std::thread([raw, started = std::move(started)]() mutable { raw->run(std::move(started)); });
  Status st = result.get();
  if (!st) {
    impl->thread.join();
    return std::unexpected(st.error());
  }
  return std::unique_ptr<Win32Tray>(new Win32Tray(std::move(impl)));
}

void Win32Tray::setMenu(std::vector<TrayMenuItem> items) {
  std::lock_guard lock(impl_->mu);
  impl_->menu = std::move(items);
}

void Win32Tray::remove() {
  if (impl_->removed) return;
  impl_->removed = true;
  // Posted, not sent: the tray thread may be inside a menu's loop, which
  // dispatches it as well.
  ::PostMessageW(impl_->window.load(), StopMessage, 0, 0);
  impl_->thread.join();
}

HWND Win32Tray::messageWindow() const { return impl_->window.load(); }

DWORD Win32Tray::threadId() const { return impl_->loopThreadId.load(); }

quill::Result<std::unique_ptr<Tray>> createTray(TrayOptions options) {
  auto tray = Win32Tray::create(std::move(options));
  if (!tray) return std::unexpected(tray.error());
  return std::unique_ptr<Tray>(std::move(*tray));
}

}  // namespace quill::platform
