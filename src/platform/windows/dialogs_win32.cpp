/*
 * Runs one Windows common item dialog per call on the calling thread. fileDialogSetup turns a
 * PathDialog into options and at most one filter, makeFileDialog applies them to a new COM dialog,
 * and showPathDialog shows it inside its own COM apartment. A Closer shared by an OpenWatcher
 * event sink and the context's done-callback posts WM_CLOSE once the dialog's window is known and
 * the context has ended. A user's cancel yields an empty path, an ended context the context's
 * error.
 */
#include "platform/windows/dialogs_win32.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "core/format.h"
#include "core/paths.h"
#include "core/windows/win32.h"

namespace quill::platform {

using Microsoft::WRL::ComPtr;

namespace windows {
namespace {

constexpr std::string_view Failed = "文件对话框失败";

Error comError(HRESULT hr) { return core::windowsError(Failed, static_cast<unsigned long>(hr)); }

// Where a running dialog is told to close when the context ends, whichever
// comes first: the dialog's window appearing or the cancellation.
struct Closer {
  std::mutex mu;
  HWND dialog = nullptr;  // guarded by mu
  bool closing = false;   // guarded by mu

  // Whichever of opened and cancel runs second posts the WM_CLOSE, so one close is posted in
  // either order; mu keeps the two from interleaving.
  void opened(HWND hwnd) {
    std::lock_guard lock(mu);
    dialog = hwnd;
    if (closing) close(hwnd);
  }
  void cancel() {
    std::lock_guard lock(mu);
    closing = true;
    if (dialog != nullptr) close(dialog);
  }
  // WM_CLOSE is the dialog's own cancel, so Show returns as if the user had
  // cancelled.
  static void close(HWND hwnd) { ::PostMessageW(hwnd, WM_CLOSE, 0, 0); }
};

// Learns the dialog's window: the first folder change happens as the dialog
// comes up, when its window exists.
class OpenWatcher final : public IFileDialogEvents {
 public:
  explicit OpenWatcher(std::function<void(HWND)> onOpen) : onOpen_(std::move(onOpen)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IFileDialogEvents) {
      *out = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
    // Only the first folder change that yields a window reports it; if the window is not there
    // yet, seen_ stays false and the next change tries again.
    if (seen_) return S_OK;
    ComPtr<IOleWindow> window;
    HWND hwnd = nullptr;
    if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(&window))) &&
        SUCCEEDED(window->GetWindow(&hwnd)) && hwnd != nullptr) {
      seen_ = true;
      onOpen_(hwnd);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  // E_NOTIMPL: the dialog's default handling.
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                             FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                        FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }

 private:
  ~OpenWatcher() = default;
  // Starts at one: the creator's reference, which showPathDialog hands to a ComPtr with Attach
  // rather than AddRef.
  std::atomic<ULONG> refs_{1};
  bool seen_ = false;
  std::function<void(HWND)> onOpen_;
};

// Balances CoInitializeEx on this thread.
struct ComApartment {
  HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // S_FALSE, for a thread already in this apartment, also counts as success and is balanced here;
  // a failure such as RPC_E_CHANGED_MODE is not, and showPathDialog gives up.
  ~ComApartment() {
    if (SUCCEEDED(hr)) ::CoUninitialize();
  }
};

}  // namespace

// FOS_FORCEFILESYSTEM applies in every mode, so only file-system items can be chosen. Example:
// SaveFile with Extension "txt", no FilterLabel and DefaultName "notes" gives filter name "txt",
// spec "*.txt", default extension "txt" and file name "notes".
FileDialogSetup fileDialogSetup(const PathDialog& dialog) {
  FileDialogSetup s;
  s.Options = FOS_FORCEFILESYSTEM;
  switch (dialog.Mode) {
    case PathDialogMode::SaveFile:
      s.Save = true;
      s.Options |= FOS_OVERWRITEPROMPT;
      s.DefaultExtension = core::wideFromUtf8(dialog.Extension);
      s.FileName = core::wideFromUtf8(dialog.DefaultName);
      break;
    case PathDialogMode::OpenFolder: s.Options |= FOS_PICKFOLDERS | FOS_PATHMUSTEXIST; break;
    case PathDialogMode::OpenFile: s.Options |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST; break;
  }
  if (!dialog.Extension.empty()) {
    s.FilterName =
        core::wideFromUtf8(dialog.FilterLabel.empty() ? dialog.Extension : dialog.FilterLabel);
    s.FilterSpec = L"*." + core::wideFromUtf8(dialog.Extension);
  }
  return s;
}

HWND ownerWindowFrom(std::string_view id) {
  std::uintptr_t value = 0;
  const char* end = id.data() + id.size();
  auto [ptr, ec] = std::from_chars(id.data(), end, value);
  // The whole text must parse: "12ab" stops at 'a', so ptr differs from end and the result is
  // null.
  if (id.empty() || ec != std::errc() || ptr != end) return nullptr;
  HWND hwnd = reinterpret_cast<HWND>(value);
  // A handle of a window since closed fails IsWindow, and the dialog then opens without an owner.
  return ::IsWindow(hwnd) ? hwnd : nullptr;
}

quill::Result<ComPtr<IFileDialog>> makeFileDialog(const FileDialogSetup& setup) {
  ComPtr<IFileDialog> dialog;
  HRESULT hr = ::CoCreateInstance(setup.Save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(hr)) return std::unexpected(comError(hr));
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(hr = dialog->GetOptions(&options)) ||
      FAILED(hr = dialog->SetOptions(options | setup.Options)))
    return std::unexpected(comError(hr));
  if (!setup.FilterName.empty()) {
    const COMDLG_FILTERSPEC filter{setup.FilterName.c_str(), setup.FilterSpec.c_str()};
    if (FAILED(hr = dialog->SetFileTypes(1, &filter)) || FAILED(hr = dialog->SetFileTypeIndex(1)))
      return std::unexpected(comError(hr));
  }
  if (!setup.DefaultExtension.empty() &&
      FAILED(hr = dialog->SetDefaultExtension(setup.DefaultExtension.c_str())))
    return std::unexpected(comError(hr));
  if (!setup.FileName.empty() && FAILED(hr = dialog->SetFileName(setup.FileName.c_str())))
    return std::unexpected(comError(hr));
  return dialog;
}

quill::Result<std::string> showPathDialog(const Context& ctx, const PathDialog& kind, HWND owner,
                                          const std::function<void(HWND)>& onOpen) {
  // Declared first so it is destroyed last: every COM pointer made below is released before
  // CoUninitialize runs.
  ComApartment com;
  if (FAILED(com.hr)) return std::unexpected(comError(com.hr));
  // A context that has already ended never gets a dialog on screen.
  if (auto err = ctx.err()) return std::unexpected(errorf("%s: %w", Failed, *err));

  auto dialog = makeFileDialog(fileDialogSetup(kind));
  if (!dialog) return std::unexpected(dialog.error());

  // Shared by the watcher's callback and the done-callback, so it stays alive for whichever still
  // holds it.
  auto closer = std::make_shared<Closer>();
  ComPtr<IFileDialogEvents> watcher;
  watcher.Attach(new OpenWatcher([closer, &onOpen](HWND hwnd) {
    closer->opened(hwnd);
    if (onOpen) onOpen(hwnd);
  }));
  DWORD cookie = 0;
  // When Advise fails the dialog still shows, but the Closer never learns its window, so ending
  // the context cannot close it.
  const bool advised = SUCCEEDED((*dialog)->Advise(watcher.Get(), &cookie));
  Context::Callback cancel = ctx.onDone([closer] { closer->cancel(); });

  HRESULT hr = (*dialog)->Show(owner);
  // Dropped as soon as Show returns, so a context ending later no longer touches the closer;
  // Unadvise then lets the dialog release the watcher.
  cancel.reset();
  if (advised) (*dialog)->Unadvise(cookie);

  // Checked before hr: a dialog closed because the context ended reports the context's error, not
  // an empty path.
  if (auto err = ctx.err()) return std::unexpected(errorf("%s: %w", Failed, *err));
  // A user's cancel is not an error: the path is empty.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return std::unexpected(comError(hr));

  ComPtr<IShellItem> item;
  if (FAILED(hr = (*dialog)->GetResult(&item))) return std::unexpected(comError(hr));
  wchar_t* path = nullptr;
  if (FAILED(hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
    return std::unexpected(comError(hr));
  // The text is copied before CoTaskMemFree releases the buffer GetDisplayName allocated.
  std::filesystem::path chosen(path);
  ::CoTaskMemFree(path);
  return core::utf8FromPath(chosen);
}

}  // namespace windows

quill::Result<std::string> choosePath(const Context& ctx, std::string_view kind,
                                      const PathDialogOptions& options) {
  return windows::showPathDialog(ctx, pathDialogFor(kind, options.FilterLabel),
                                 windows::ownerWindowFrom(options.ParentWindow));
}

}  // namespace quill::platform
