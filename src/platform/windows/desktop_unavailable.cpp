// The Windows file dialogs before they exist: path fields still take typed
// paths.
#include "core/error.h"
#include "platform/dialogs.h"

namespace quill::platform {

quill::Result<std::string> choosePath(const Context&, std::string_view, const PathDialogOptions&) {
  return std::unexpected(Error("没有可用的文件对话框：请直接输入路径", ErrorKind::Unsupported));
}

}  // namespace quill::platform
