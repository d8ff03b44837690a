// File and folder dialogs for the path pickers: save an archive or a JSON
// file, open a file, pick a folder. choosePath blocks until the user has
// chosen or cancelled, so the application runs it on a background worker and
// hands the result to the UI thread itself.
//
// On Linux the dialog is an outside program: zenity when it is installed,
// otherwise kdialog; with neither, choosePath fails with a clear error (kind
// Unsupported) and the caller shows it. On Windows it is the system's common
// item dialog, shown on the calling thread (windows/dialogs_win32.h). This
// module neither remembers folders nor checks what the user picked
// (existence, extension).
//
// THREAD-SAFETY: choosePath may run on any thread, several at once (each
// call starts its own dialog process, or on Windows its own dialog). The
// Runner in the options must allow that too (ExecRunner does).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/result.h"
#include "platform/runner.h"

namespace quill::platform {

enum class PathDialogMode : std::uint8_t { SaveFile, OpenFile, OpenFolder };

struct PathDialog {
  PathDialogMode Mode = PathDialogMode::OpenFile;
  std::string Extension;    // the only extension the filter admits; empty: no filter
  std::string DefaultName;  // SaveFile: proposed file name
  std::string FilterLabel;  // the filter's description; empty: the extension
};

// What a dialog kind shows: "save-tar" and "save-json" save "backup.tar" /
// "backup.json" with a filter for that extension alone; "open-json" opens a
// JSON file through the same filter; "new-directory" and "directory" pick a
// folder; any other kind ("open-tar", "open-config", ...) opens a single file
// with no filter. `filterLabel` describes the filter (in the user's language).
inline PathDialog pathDialogFor(std::string_view kind, std::string_view filterLabel = {}) {
  if (kind == "save-tar" || kind == "save-json") {
    std::string ext = kind == "save-tar" ? "tar" : "json";
    return {PathDialogMode::SaveFile, ext, "backup." + ext, std::string(filterLabel)};
  }
  if (kind == "open-json") return {PathDialogMode::OpenFile, "json", {}, std::string(filterLabel)};
  if (kind == "new-directory" || kind == "directory")
    return {PathDialogMode::OpenFolder, {}, {}, {}};
  return {PathDialogMode::OpenFile, {}, {}, {}};
}

struct PathDialogOptions {
  // The owning window as the desktop names it (Window::nativeId: an X11
  // window id, or a Windows HWND, in decimal), so the dialog stays above it
  // (on Windows: modal to it); empty: no owner.
  std::string ParentWindow;
  // The description of the kind's file filter, such as "JSON files
  // (*.json)"; empty: the bare extension.
  std::string FilterLabel;
  // Linux: starts the dialog program; nullptr: real processes (ExecRunner).
  Runner* Exec = nullptr;
  // Linux: finds a dialog program by name; empty: findExecutable (PATH).
  std::function<quill::Result<std::string>(std::string_view)> FindProgram;
};

// Shows the dialog for `kind` and returns the chosen path, or an empty text
// when the user cancelled (no error). Fails when no dialog program exists,
// when the program or dialog fails, or when `ctx` ends (the dialog is then
// closed).
[[nodiscard]] quill::Result<std::string> choosePath(const Context& ctx, std::string_view kind,
                                                    const PathDialogOptions& options = {});

}  // namespace quill::platform
