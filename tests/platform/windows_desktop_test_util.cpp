/*
 * Win32 helpers for tests that must wait while their thread's message queue keeps being served.
 * Signal wraps a manual-reset event, and pumpUntilHandle dispatches messages until a handle is
 * signalled or the guard expires. PostedQueue pairs a locked deque with an auto-reset event, and
 * runNext pumps through that same loop while it waits. TestWindow registers a one-off window
 * class, and the taskbar checks look for wine's Shell_TrayWnd.
 */
#include "windows_desktop_test_util.h"

#include <atomic>
#include <cstdlib>

namespace quill::platform::testdesktop {

Signal::Signal() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
Signal::~Signal() { ::CloseHandle(event_); }
void Signal::set() { ::SetEvent(event_); }
bool Signal::isSet() const { return ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

namespace {

bool pumpUntilHandle(HANDLE handle, DWORD guardMs) {
  const ULONGLONG deadline = ::GetTickCount64() + guardMs;
  for (;;) {
    MSG msg;
    // Dispatches every queued message before checking the handle or the clock.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    const ULONGLONG now = ::GetTickCount64();
    // At the deadline, one last zero-wait check decides the result.
    if (now >= deadline) return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    // MWMO_INPUTAVAILABLE also wakes for messages that are already queued but were not yet seen.
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &handle, static_cast<DWORD>(deadline - now),
                                                     QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) return true;
    // WAIT_OBJECT_0 + 1 means messages arrived, so the loop dispatches them. A timeout or a
    // failure returns false.
    if (woke != WAIT_OBJECT_0 + 1) return false;
  }
}

LRESULT CALLBACK plainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool pumpUntil(const Signal& signal, DWORD guardMs) {
  return pumpUntilHandle(signal.handle(), guardMs);
}

// Auto-reset event: a SetEvent wakes a single wait. Posts made before the wait are caught by
// runNext's queue check, which runs before it waits.
PostedQueue::PostedQueue() : ready_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
PostedQueue::~PostedQueue() { ::CloseHandle(ready_); }

void PostedQueue::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  ::SetEvent(ready_);
}

bool PostedQueue::runNext() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (!queue_.empty()) {
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (fn) {
      // Runs outside the lock, so the callback may post further callbacks without deadlocking.
      fn();
      return true;
    }
    // Each wake starts a fresh GuardMs wait.
    if (!pumpUntilHandle(ready_, GuardMs)) return false;
  }
}

bool PostedQueue::empty() {
  std::lock_guard lock(mu_);
  return queue_.empty();
}

TestWindow::TestWindow(bool visible) {
  // The process id plus a counter makes each class name unique, so a new class never collides with
  // one still registered.
  static std::atomic<int> counter{0};
  className_ = L"QuillTestWindow-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(counter++);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = plainWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = className_.c_str();
  ::RegisterClassExW(&wc);
  hwnd_ = ::CreateWindowExW(0, className_.c_str(), L"Quill WSL test owner", WS_OVERLAPPEDWINDOW, 40,
                            40, 900, 640, nullptr, nullptr, wc.hInstance, nullptr);
  if (visible && hwnd_ != nullptr) ::ShowWindow(hwnd_, SW_SHOW);
}

TestWindow::~TestWindow() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
}

namespace {

bool taskbarExists() { return ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

}  // namespace

bool hasDesktop() {
  const char* display = std::getenv("DISPLAY");
  return taskbarExists() || (display != nullptr && *display != '\0');
}

bool waitForTaskbar() {
  // Wine's explorer makes the taskbar on the desktop window's thread before
  // that thread reads its first message, so once the desktop has answered
  // one, the taskbar is there if it ever will be.
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(::GetDesktopWindow(), WM_NULL, 0, 0, SMTO_NORMAL, GuardMs, &answer);
  // After the desktop window's thread has answered, or the send has timed out, the taskbar either
  // exists now or this returns false.
  return taskbarExists();
}

}  // namespace quill::platform::testdesktop
