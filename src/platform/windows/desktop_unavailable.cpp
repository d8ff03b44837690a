// The Windows desktop seams before the native shell exists: no tray icon
// (the program's "run without a tray" path) and no file dialogs (path fields
// still take typed paths).
#include "core/error.h"
#include "platform/dialogs.h"
#include "platform/tray.h"

namespace quill::platform {

quill::Result<std::unique_ptr<Tray>> createTray(TrayOptions) {
  return std::unexpected(Error("tray icon not available in this build", ErrorKind::Unsupported));
}

quill::Result<std::string> choosePath(const Context&, std::string_view, const PathDialogOptions&) {
  return std::unexpected(Error("没有可用的文件对话框：请直接输入路径", ErrorKind::Unsupported));
}

}  // namespace quill::platform
