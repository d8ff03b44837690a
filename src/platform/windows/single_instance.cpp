// Single instance on Windows: the session's mutex "Local\<name>" says who the
// first instance is, its message-only window of class <name> is how a later
// start reaches it.
//
// Each claim makes its window before it tries the mutex, so whoever owns the
// mutex already has a window to be found; a window answers only once its
// process owns the mutex, and a later start asks every window of the class in
// turn, so a start that briefly made a window and lost the race is skipped.
#include <windows.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "core/paths.h"
#include "core/windows/win32.h"
#include "platform/single_instance.h"
#include "platform/windows/handle.h"

namespace quill::platform {
namespace {

using windows::UniqueHandle;

// The reply that means "I will show myself"; any other value (DefWindowProc's
// 0 included) is a refusal.
constexpr LRESULT Accepted = 0x5157;
constexpr wchar_t ActivateMessageName[] = L"QuillWSL.SingleInstance.Activate";

HINSTANCE thisModule() { return ::GetModuleHandleW(nullptr); }

}  // namespace

struct SingleInstance::State {
  Outcome outcome = Outcome::Alone;
  std::optional<Error> problem;

  std::wstring className;
  ActivationHandler onActivate;
  UINT message = 0;
  // Set once this process owns the mutex; until then the window refuses.
  std::atomic<bool> answering{false};
  UniqueHandle mutex;
  bool ownsMutex = false;
  std::thread listener;
  DWORD listenerId = 0;

  // Stops answering before letting go, so no start is told "yes" by an
  // instance that no longer holds the name.
  ~State() {
    stopListening();
    if (ownsMutex) ::ReleaseMutex(mutex.get());
  }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // Makes the window on the listener thread and serves it there; an error when
  // it could not be made.
  std::optional<Error> startListening();
  void stopListening();
  // Asks each window of the class, other than this process's, to show its
  // instance; true when one accepted.
  bool handOver(std::chrono::milliseconds timeLimit);
};

LRESULT CALLBACK SingleInstance::State::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->message != 0 && msg == self->message) {
    if (!self->answering.load() || !self->onActivate) return 0;
    return self->onActivate() ? Accepted : 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

std::optional<Error> SingleInstance::State::startListening() {
  std::promise<std::optional<Error>> ready;
  std::future<std::optional<Error>> made = ready.get_future();
  listener = std::thread([this, &ready] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &State::windowProc;
    wc.hInstance = thisModule();
    wc.lpszClassName = className.c_str();
    if (!::RegisterClassExW(&wc)) {
      ready.set_value(core::lastWindowsError("RegisterClassExW"));
      return;
    }
    HWND window = ::CreateWindowExW(0, className.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    thisModule(), this);
    if (!window) {
      ready.set_value(core::lastWindowsError("CreateWindowExW"));
      ::UnregisterClassW(className.c_str(), thisModule());
      return;
    }
    listenerId = ::GetCurrentThreadId();
    ready.set_value(std::nullopt);
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) ::DispatchMessageW(&m);
    ::DestroyWindow(window);
    ::UnregisterClassW(className.c_str(), thisModule());
  });
  std::optional<Error> err = made.get();
  if (err) listener.join();
  return err;
}

void SingleInstance::State::stopListening() {
  answering.store(false);
  if (!listener.joinable()) return;
  // The thread's queue exists once its window does; WM_QUIT ends its loop.
  ::PostThreadMessageW(listenerId, WM_QUIT, 0, 0);
  listener.join();
}

bool SingleInstance::State::handOver(std::chrono::milliseconds timeLimit) {
  const DWORD self = ::GetCurrentProcessId();
  HWND after = nullptr;
  while (HWND w = ::FindWindowExW(HWND_MESSAGE, after, className.c_str(), nullptr)) {
    after = w;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid == 0 || pid == self) continue;
    // Our start came from the user, so we may pass the foreground on.
    ::AllowSetForegroundWindow(pid);
    DWORD_PTR reply = 0;
    if (::SendMessageTimeoutW(w, message, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT,
                              static_cast<UINT>(timeLimit.count()), &reply) &&
        static_cast<LRESULT>(reply) == Accepted) {
      return true;
    }
  }
  return false;
}

std::string instanceFolderKey(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec) p = folder;
  std::wstring key = p.lexically_normal().make_preferred().wstring();
  // "C:\" keeps its separator: without it the key would name C:'s current
  // folder.
  while (key.size() > 1 && key.back() == L'\\' && !(key.size() == 3 && key[1] == L':'))
    key.pop_back();
  if (!key.empty()) {
    std::wstring upper(key.size(), L'\0');
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.data(),
                                  static_cast<int>(key.size()), upper.data(),
                                  static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (n == static_cast<int>(upper.size())) key = std::move(upper);
  }
  return core::utf8FromWide(key);
}

SingleInstance SingleInstance::claim(std::string_view name, ActivationHandler onActivate,
                                     std::chrono::milliseconds timeLimit) {
  auto s = std::make_unique<State>();
  s->className = core::wideFromUtf8(name);
  s->onActivate = std::move(onActivate);
  s->message = ::RegisterWindowMessageW(ActivateMessageName);
  if (s->message == 0) {
    s->problem = Error::wrap("单实例检查不可用", core::lastWindowsError("RegisterWindowMessageW"));
    return SingleInstance(std::move(s));
  }
  // Without a window this process can still hold the name; it just cannot be
  // asked to show itself.
  std::optional<Error> noWindow = s->startListening();

  s->mutex.reset(::CreateMutexW(nullptr, FALSE, (L"Local\\" + s->className).c_str()));
  if (!s->mutex) {
    s->problem = Error::wrap("单实例检查不可用", core::lastWindowsError("CreateMutexW"));
    s->stopListening();
    return SingleInstance(std::move(s));
  }
  switch (::WaitForSingleObject(s->mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // the last holder ended without letting go
      s->ownsMutex = true;
      s->outcome = Outcome::First;
      s->answering.store(true);
      if (noWindow) s->problem = Error::wrap("无法接收再次启动的请求", *noWindow);
      return SingleInstance(std::move(s));
    case WAIT_TIMEOUT:
      s->stopListening();
      if (s->handOver(timeLimit)) {
        s->outcome = Outcome::HandedOver;
      } else {
        s->problem = Error("无法唤起已在运行的实例: 它没有响应");
      }
      return SingleInstance(std::move(s));
    default:
      s->problem = Error::wrap("单实例检查不可用", core::lastWindowsError("WaitForSingleObject"));
      s->stopListening();
      return SingleInstance(std::move(s));
  }
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::outcome() const { return state_->outcome; }
const std::optional<Error>& SingleInstance::problem() const { return state_->problem; }

}  // namespace quill::platform
