// choosePath on Linux: zenity, or kdialog, started through the process runner.
#include <functional>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/strings.h"
#include "platform/dialogs.h"
#include "platform/exec_runner.h"
#include "platform/executables.h"

namespace quill::platform {
namespace {

// Both programs report a cancelled dialog with exit status 1.
constexpr int CancelledExit = 1;

std::string filterLabel(const PathDialog& d) {
  return d.FilterLabel.empty() ? d.Extension : d.FilterLabel;
}

std::vector<std::string> zenityArgs(const PathDialog& d, const std::string& parent) {
  std::vector<std::string> args = {"--file-selection"};
  switch (d.Mode) {
    case PathDialogMode::SaveFile:
      args.insert(args.end(), {"--save", "--confirm-overwrite", "--filename=" + d.DefaultName});
      break;
    case PathDialogMode::OpenFolder: args.push_back("--directory"); break;
    case PathDialogMode::OpenFile: break;
  }
  if (!d.Extension.empty())
    args.push_back("--file-filter=" + filterLabel(d) + " | *." + d.Extension);
  if (!parent.empty()) args.insert(args.end(), {"--modal", "--attach=" + parent});
  return args;
}

// kdialog's options take positional values, so the owner goes first.
std::vector<std::string> kdialogArgs(const PathDialog& d, const std::string& parent) {
  std::vector<std::string> args;
  if (!parent.empty()) args.insert(args.end(), {"--attach", parent});
  switch (d.Mode) {
    case PathDialogMode::SaveFile:
      args.insert(args.end(), {"--getsavefilename", d.DefaultName});
      break;
    case PathDialogMode::OpenFolder: args.push_back("--getexistingdirectory"); break;
    case PathDialogMode::OpenFile:
      // The filter is positional: it needs the start folder before it.
      args.push_back("--getopenfilename");
      if (!d.Extension.empty()) args.push_back(".");
      break;
  }
  // kdialog filters read "pattern|description".
  if (!d.Extension.empty()) args.push_back("*." + d.Extension + "|" + filterLabel(d));
  return args;
}

// The first line the program printed: a name may end in spaces, so only the
// line ending is taken off.
std::string firstLine(const std::string& out) {
  std::string line = out.substr(0, out.find('\n'));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

quill::Result<std::string> choosePath(const Context& ctx, std::string_view kind,
                                      const PathDialogOptions& options) {
  std::function<quill::Result<std::string>(std::string_view)> find = findExecutable;
  if (options.FindProgram) find = options.FindProgram;
  Request req;
  std::string tool;
  PathDialog dialog = pathDialogFor(kind, options.FilterLabel);
  if (auto zenity = find("zenity")) {
    tool = "zenity";
    req.Program = *zenity;
    req.Args = zenityArgs(dialog, options.ParentWindow);
  } else if (auto kdialog = find("kdialog")) {
    tool = "kdialog";
    req.Program = *kdialog;
    req.Args = kdialogArgs(dialog, options.ParentWindow);
  } else {
    return fail("没有可用的文件对话框程序：请安装 zenity 或 kdialog", ErrorKind::Unsupported);
  }

  ExecRunner processes;
  Runner& runner = options.Exec != nullptr ? *options.Exec : processes;
  auto [res, st] = runner.Run(ctx, req);
  if (st) return firstLine(res.Stdout);
  if (ctx.done() || res.ExitCode != CancelledExit) {
    std::string detail(core::trimSpace(res.Stderr));
    if (!detail.empty())
      return std::unexpected(errorf("文件对话框 %s 失败: %w: %s", tool, st.error(), detail));
    return std::unexpected(errorf("文件对话框 %s 失败: %w", tool, st.error()));
  }
  return std::string();
}

}  // namespace quill::platform
