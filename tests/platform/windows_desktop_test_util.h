// What the tests against wine's desktop share: waiting on the test's thread
// while its own windows keep answering (a dialog owned by a test window, or
// another thread's window, sends the test's thread messages and would block
// on a thread that simply waited), and the tray's posted callbacks.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace quill::platform::testdesktop {

// Failure guard for waits only; a healthy run never comes near it.
constexpr DWORD GuardMs = 120'000;

// A manual-reset event.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void set();
  bool isSet() const;
  HANDLE handle() const { return event_; }

 private:
  HANDLE event_;
};

// Dispatches this thread's messages until `signal` is set; false when the
// guard ran out first.
bool pumpUntil(const Signal& signal, DWORD guardMs = GuardMs);

// What a tray's Post receives, for the test's thread to run in order.
class PostedQueue {
 public:
  PostedQueue();
  ~PostedQueue();
  PostedQueue(const PostedQueue&) = delete;
  PostedQueue& operator=(const PostedQueue&) = delete;
  void post(std::function<void()> fn);
  // Waits (pumping messages) for the next callback and runs it; false when
  // none came within the guard.
  bool runNext();
  bool empty();

 private:
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  HANDLE ready_;
};

// A plain top-level window of this thread (an owner for dialogs); destroyed
// with the object. Shown when `visible`.
class TestWindow {
 public:
  explicit TestWindow(bool visible);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  std::wstring className_;
  HWND hwnd_ = nullptr;
};

// Whether there is a desktop to test against: a taskbar already, or a display
// for wine (DISPLAY set) on which its explorer makes one.
bool hasDesktop();
// Waits until wine's explorer has finished starting, taskbar included;
// false when there is no taskbar then.
bool waitForTaskbar();

}  // namespace quill::platform::testdesktop
