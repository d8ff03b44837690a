// choosePath on Windows: the common item dialogs (IFileSaveDialog,
// IFileOpenDialog), modal to the owner window and run on the calling thread,
// which gets a single-threaded COM apartment for the call. When the caller's
// context ends while the dialog is open, the dialog is closed (as if the user
// had cancelled) and choosePath returns the context's error.
//
// THREAD-SAFETY: any thread, several at once; each call has its own dialog.
// The owner's thread must keep pumping messages while the dialog is up (the
// dialog disables the owner, which sends it messages), as a UI thread does.
#pragma once

#include <windows.h>

#include <shobjidl.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/result.h"
#include "platform/dialogs.h"

namespace quill::platform::windows {

// What the dialog is told for one kind.
struct FileDialogSetup {
  bool Save = false;                  // IFileSaveDialog, else IFileOpenDialog
  FILEOPENDIALOGOPTIONS Options = 0;  // added to the dialog's own defaults
  std::wstring FilterName;            // the one file type offered; empty: no filter
  std::wstring FilterSpec;
  std::wstring DefaultExtension;  // appended when the user types a name without one
  std::wstring FileName;          // proposed name
};

FileDialogSetup fileDialogSetup(const PathDialog& dialog);

// A dialog created and told `setup`, not yet shown. Needs COM on the
// calling thread.
[[nodiscard]] quill::Result<Microsoft::WRL::ComPtr<IFileDialog>> makeFileDialog(
    const FileDialogSetup& setup);

// The window PathDialogOptions::ParentWindow names (a window handle in
// decimal); null when the text is empty, not a number or names no window.
HWND ownerWindowFrom(std::string_view id);

// choosePath's work for one dialog. `onOpen`, when given, runs on the
// calling thread with the dialog's window once the dialog is up.
[[nodiscard]] quill::Result<std::string> showPathDialog(
    const Context& ctx, const PathDialog& dialog, HWND owner,
    const std::function<void(HWND)>& onOpen = {});

}  // namespace quill::platform::windows
